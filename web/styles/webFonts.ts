// The web fonts come from an outside service, which may answer late or never. A style sheet that
// the head links or imports for every medium keeps the window blank until it has arrived, and any
// load still under way holds back the document's load event. So the service's sheet is linked
// only once the page has loaded, for the print medium, which no screen waits for, and turned to
// every medium once it is there; until then, and for good when it never comes, the text stays in
// the fallback fonts. The sheet's own media list is what turns: a changed media attribute would
// have the link fetch the sheet again.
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
  if (doc.readyState === 'complete') link()
  else target.addEventListener('load', link, { once: true })
}
