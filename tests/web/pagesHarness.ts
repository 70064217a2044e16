import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { afterEach } from 'vitest'
import { defineComponent, h, type Component } from 'vue'
import { createMemoryHistory, createRouter, RouterView } from 'vue-router'
import { bridge } from './fakeBridge'
import { API } from './idp'

// Pages are attached to the document, so that form submission and focus behave as in the web view.
enableAutoUnmount(afterEach)

const PATTERNS = ['/', '/sleep', '/sleep/new', '/sleep/:id', '/sleep/:id/edit']

// Every route but the page under test shows this marker.
const Elsewhere = defineComponent({ render: () => h('div', { class: 'elsewhere' }) })

/**
 * Mounts `page` at `path` (matching `pattern`) inside a memory router whose history already holds
 * `from`, so that a step back has somewhere to go.
 */
export async function openPage(page: Component, pattern: string, path: string, from = '/sleep') {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: PATTERNS.map((p) => ({ path: p, component: p === pattern ? page : Elsewhere })),
  })
  await router.push(from)
  await router.push(path)
  const wrapper = mount(RouterView, { global: { plugins: [router] }, attachTo: document.body })
  await flushPromises()
  return { wrapper, router, at: () => router.currentRoute.value.fullPath }
}

/** The API requests sent so far as "METHOD /path" with their bodies as sent. */
export function sent(): [string, string | null][] {
  return bridge.requests.map((r) => [`${r.method} ${r.url.slice(API.length)}`, r.body])
}
