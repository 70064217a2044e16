import { afterEach, beforeEach, expect } from 'vitest'
import { bridge } from './fakeBridge'

// Installed before any application module loads, as the host does before the page's scripts run.
window.__VELMORA__ = { invoke: bridge.invoke }

beforeEach(() => {
  bridge.reset()
  localStorage.clear()
})

afterEach(() => {
  expect(bridge.unmatched, 'requests or commands nothing was scripted for').toEqual([])
})
