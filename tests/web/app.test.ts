import { flushPromises, mount } from '@vue/test-utils'
import { describe, expect, it, vi } from 'vitest'
import { bridge } from './fakeBridge'

async function mountApp() {
  vi.resetModules()
  const { default: App } = await import('@/App.vue')
  const { router } = await import('@/router')
  const { forceSignOut } = await import('@/composables/useSignIn')
  await router.push('/')
  // The shell and the pages are stood in for: this is about choosing between them and the sign-in page.
  const app = mount(App, {
    global: {
      plugins: [router],
      stubs: { AppShell: { template: '<div class="shell"><slot /></div>' }, RouterView: { template: '<div class="routed" />' } },
    },
  })
  await flushPromises()
  return { app, router, forceSignOut }
}

describe('App', () => {
  it('shows the sign-in page without a stored token', async () => {
    const { app } = await mountApp()
    expect(app.find('h1.title').text()).toBe('登录')
    expect(app.find('.shell').exists()).toBe(false)
  })

  it('shows the routed page with a stored token and the sign-in page again after a sign-out', async () => {
    localStorage.setItem('velmora-token', 'stored')
    const { app, forceSignOut } = await mountApp()
    expect(app.find('button.primary').exists()).toBe(false)
    expect(app.find('.shell .routed').exists()).toBe(true)
    forceSignOut()
    await flushPromises()
    expect(app.find('button.primary').text()).toBe('使用浏览器登录')
    expect(app.find('.shell').exists()).toBe(false)
  })

  it('never asks for a sign-in or hands over settings outside the host', async () => {
    const installed = window.__VELMORA__
    delete window.__VELMORA__
    let modules
    try {
      vi.resetModules()
      modules = { ...(await import('@/composables/useSignIn')), ...(await import('@/composables/healthSync')) }
    } finally {
      window.__VELMORA__ = installed
    }
    expect(modules.useSignIn().needsLogin.value).toBe(false)
    // Whether the page runs in the host is settled when it starts: a bridge that turns up later and
    // a token to hand over must still not lead to a discovery request or a hand-off.
    localStorage.setItem('velmora-token', 'stored')
    await modules.pushSyncConfig()
    expect(bridge.calls).toEqual([])
  })
})

describe('router', () => {
  it.each([
    ['/', 'home', {}],
    ['/sleep', 'sleep-list', {}],
    ['/sleep/new', 'sleep-new', {}],
    ['/sleep/7', 'sleep-detail', { id: '7' }],
    ['/sleep/7/edit', 'sleep-edit', { id: '7' }],
  ])('%s goes to %s', async (path, name, params) => {
    const { router } = await import('@/router')
    expect(router.resolve(path)).toMatchObject({ name, params })
  })

})
