// The web fonts come from an outside service, which may answer late or never. A style sheet that
// the head links or imports for every medium keeps the window blank until it has arrived, and any
// load still under way holds back the document's load event. So the service's sheet is linked
// only once the page has loaded, for the print medium, which no screen waits for, and turned to
// every medium once it is there; until then, and for good when it never comes, the text stays in
// the fallback fonts. The sheet's own media list is what turns: a changed media attribute would
// have the link fetch the sheet again.
// Nor is the sheet asked for while the load event is being dispatched: the web view can count a
// request made then as part of the page's load, which it then reports unfinished until the
// service answers, and whatever waits for that load (automation does) waits on the service.
// The load handler queues the link as a task of its own, which runs once the dispatch is over
// and the web view has seen the load finish.
export function loadWebFonts(url: string, target: Window = window): void {
  const doc = target.document
  const link = () => {
    const sheet = doc.createElement('link')
    sheet.rel = 'stylesheet'
    sheet.href = url
    sheet.media = 'print'
    sheet.addEventListener(
      'load',
      () => {
        if (sheet.sheet) sheet.sheet.media.mediaText = 'all'
      },
      { once: true },
    )
    doc.head.append(sheet)
  }
  // A complete document may still be dispatching its load event (to a handler that called us).
  const linkAfterLoad = () => target.setTimeout(link, 0)
  if (doc.readyState === 'complete') linkAfterLoad()
  else target.addEventListener('load', linkAfterLoad, { once: true })
}
