import { describe, expect, it } from 'vitest'
import { loadWebFonts } from '@/styles/webFonts'

const URL = 'https://fonts.example/css2?family=Space+Mono:wght@400;700&display=swap'

// A window whose document is still loading or has loaded; its load event is the test's to send,
// and its timers are this realm's.
function windowWith(readyState: DocumentReadyState): Window {
  const page = document.implementation.createHTMLDocument('page')
  Object.defineProperty(page, 'readyState', { value: readyState })
  return Object.assign(new EventTarget(), { document: page, setTimeout: globalThis.setTimeout.bind(globalThis) }) as unknown as Window
}

const links = (target: Window) => [...target.document.head.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')]

// Resolves once every task queued before it has run.
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0))

// The link's sheet as the web view gives it once the service has answered (the test's document
// fetches nothing), with the media the link asked for.
function arrive(link: HTMLLinkElement, event: 'load' | 'error'): { mediaText: string } | null {
  const media = event === 'load' ? { mediaText: link.media } : null
  Object.defineProperty(link, 'sheet', { value: media && { media } })
  link.dispatchEvent(new Event(event))
  return media
}

describe('loadWebFonts', () => {
  it('links the service only once the load event has been dispatched, and for the screen only once it has answered', async () => {
    const target = windowWith('loading')
    loadWebFonts(URL, target)
    expect(links(target)).toEqual([])

    // A listener added after ours runs later in the same dispatch.
    const linkedDuringLoad: number[] = []
    target.addEventListener('load', () => linkedDuringLoad.push(links(target).length))
    target.dispatchEvent(new Event('load'))
    expect(linkedDuringLoad).toEqual([0])
    expect(links(target)).toEqual([])

    await nextTask()
    expect(links(target).map((l) => [l.href, l.media])).toEqual([[URL, 'print']])
    const link = links(target)[0]!
    const sheetMedia = arrive(link, 'load')
    expect(sheetMedia?.mediaText).toBe('all')
    // The attribute stays: changing it would fetch the sheet again.
    expect(link.media).toBe('print')
    target.dispatchEvent(new Event('load'))
    await nextTask()
    expect(links(target)).toHaveLength(1)
  })

  it('links a task later on a page that has loaded, and leaves a failed sheet off the screen', async () => {
    const target = windowWith('complete')
    loadWebFonts(URL, target)
    expect(links(target)).toEqual([])
    await nextTask()
    const link = links(target)[0]!
    expect(() => arrive(link, 'error')).not.toThrow()
    expect(link.media).toBe('print')
  })
})
