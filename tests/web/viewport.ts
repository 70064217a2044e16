// A stand-in for the web view's media queries: "(min-width: Npx)" against a viewport width that
// tests set, with change events as a resize would send them.

interface FakeList {
  query: MediaQueryList
  minWidth: number
  matches: boolean
  listeners: Set<(event: MediaQueryListEvent) => void>
}

export class FakeViewport {
  private lists: FakeList[] = []

  constructor(private width: number) {
    window.matchMedia = (text: string) => this.open(text)
  }

  /** Change listeners still attached, over every query opened. */
  get listening(): number {
    return this.lists.reduce((n, list) => n + list.listeners.size, 0)
  }

  resize(width: number): void {
    this.width = width
    for (const list of this.lists) {
      const matches = width >= list.minWidth
      if (matches === list.matches) continue
      list.matches = matches
      for (const listener of list.listeners) listener({ matches, media: list.query.media } as MediaQueryListEvent)
    }
  }

  private open(text: string): MediaQueryList {
    const found = /^\(min-width: (\d+)px\)$/.exec(text)
    if (found === null) throw new Error(`unsupported media query ${text}`)
    const list: FakeList = {
      minWidth: Number(found[1]),
      matches: this.width >= Number(found[1]),
      listeners: new Set(),
      query: {} as MediaQueryList,
    }
    list.query = {
      media: text,
      get matches() {
        return list.matches
      },
      addEventListener: (_type: string, listener: (event: MediaQueryListEvent) => void) => list.listeners.add(listener),
      removeEventListener: (_type: string, listener: (event: MediaQueryListEvent) => void) =>
        list.listeners.delete(listener),
    } as unknown as MediaQueryList
    this.lists.push(list)
    return list.query
  }
}
