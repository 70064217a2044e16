import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, onMounted } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import AppShell from '@/components/AppShell.vue'
import AppSidebar from '@/components/AppSidebar.vue'
import MobileTabBar from '@/components/MobileTabBar.vue'
import { useIsDesktop } from '@/composables/useIsDesktop'
import { useMediaQuery } from '@/composables/useMediaQuery'
import { bridge, deferred, json, type HttpReply } from './fakeBridge'
import { API } from './idp'
import { FakeViewport } from './viewport'

enableAutoUnmount(afterEach)

const Page = defineComponent({ render: () => h('div', { class: 'page' }) })

function memoryRouter() {
  return createRouter({
    history: createMemoryHistory(),
    routes: ['/', '/sleep', '/sleep/new', '/sleep/:id', '/sleep/:id/edit'].map((path) => ({ path, component: Page })),
  })
}

describe('useMediaQuery and useIsDesktop', () => {
  it('is false until mounted, then follows the query until unmounted', async () => {
    const viewport = new FakeViewport(1000)
    let matches!: { value: boolean }
    let atSetup: boolean | undefined
    const wrapper = mount(
      defineComponent({
        setup() {
          matches = useMediaQuery('(min-width: 900px)')
          atSetup = matches.value
          return () => h('div')
        },
      }),
    )
    expect(atSetup).toBe(false)
    expect(matches.value).toBe(true)
    viewport.resize(600)
    expect(matches.value).toBe(false)
    wrapper.unmount()
    expect(viewport.listening).toBe(0)
    viewport.resize(1000)
    expect(matches.value).toBe(false)
  })

  it.each([
    [900, true],
    [899, false],
  ])('at %i px the desktop layout is %s', (width, wide) => {
    new FakeViewport(width)
    let desktop!: { value: boolean }
    mount(defineComponent({ setup: () => ((desktop = useIsDesktop()), () => h('div')) }))
    expect(desktop.value).toBe(wide)
  })
})

describe('AppShell', () => {
  async function mountShell(width: number) {
    const viewport = new FakeViewport(width)
    localStorage.setItem('velmora-token', 't')
    bridge.route('GET', `${API}/me`, json(200, { display_name: 'Mia' }))
    const router = memoryRouter()
    await router.push('/sleep')
    let mounts = 0
    const Routed = defineComponent({
      setup: () => onMounted(() => mounts++),
      render: () => h('div', { class: 'routed' }),
    })
    const wrapper = mount(AppShell, { slots: { default: () => h(Routed) }, global: { plugins: [router] } })
    await flushPromises()
    return { wrapper, viewport, mounts: () => mounts }
  }

  it('puts the tab bar under the page on a narrow window', async () => {
    const { wrapper } = await mountShell(600)
    expect(wrapper.find('.app-shell').exists()).toBe(false)
    expect(wrapper.findAll('.routed, nav.tabbar').map((e) => e.classes()[0])).toEqual(['routed', 'tabbar'])
    expect(wrapper.find('aside').exists()).toBe(false)
  })

  it('puts the side bar beside the page on a wide window, after a first narrow render', async () => {
    const { wrapper, mounts } = await mountShell(1120)
    expect(wrapper.find('.app-shell > aside.sidebar').exists()).toBe(true)
    expect(wrapper.find('.app-shell > main.app-main > .routed').exists()).toBe(true)
    expect(wrapper.find('nav.tabbar').exists()).toBe(false)
    expect(mounts()).toBe(2)
  })

  it('re-creates the page when the window crosses 900 px', async () => {
    const { wrapper, viewport, mounts } = await mountShell(1120)
    viewport.resize(899)
    await nextTick()
    expect(wrapper.find('nav.tabbar').exists()).toBe(true)
    viewport.resize(900)
    await nextTick()
    expect(wrapper.find('aside.sidebar').exists()).toBe(true)
    expect(mounts()).toBe(4)
  })
})

describe('navigation highlights', () => {
  async function mountBar(bar: typeof AppSidebar | typeof MobileTabBar, path: string) {
    localStorage.setItem('velmora-token', 't')
    bridge.route('GET', `${API}/me`, json(200, {}))
    const router = memoryRouter()
    await router.push(path)
    const wrapper = mount(bar, { global: { plugins: [router] } })
    await flushPromises()
    return { wrapper, router }
  }

  it.each([
    ['/', true, false],
    ['/sleep', false, true],
    ['/sleep/new', false, true],
    ['/sleep/7', false, true],
    ['/sleep/7/edit', false, true],
  ])('on %s: home %s, sleep %s', async (path, home, sleep) => {
    const side = (await mountBar(AppSidebar, path)).wrapper
    expect(side.find('.brand').classes('on')).toBe(home)
    expect(side.findAll('.nav-item').map((e) => e.classes('active'))).toEqual([sleep, false, false])

    const tabs = (await mountBar(MobileTabBar, path)).wrapper
    expect(tabs.findAll('.tab').map((e) => e.classes('active'))).toEqual([home, sleep, false, false])
  })

  it('goes where the entries point; disabled entries and pills are inert', async () => {
    const { wrapper, router } = await mountBar(AppSidebar, '/sleep/7/edit')
    expect(wrapper.findAll('.nav-item').map((e) => [e.find('.label').text(), e.attributes('disabled') !== undefined, e.find('.pill').exists() ? e.find('.pill').text() : ''])).toEqual([
      ['睡眠日志', false, ''],
      ['记账', true, '即将'],
      ['饮食 · 运动', true, '即将'],
    ])
    await wrapper.findAll('.nav-item')[1]!.trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/sleep/7/edit')
    await wrapper.find('.nav-item').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/sleep')
    await wrapper.find('.brand').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/')

    const tabs = (await mountBar(MobileTabBar, '/')).wrapper
    expect(tabs.findAll('.tab').map((e) => [e.text(), e.attributes('disabled') !== undefined])).toEqual([
      ['首页', false],
      ['睡眠', false],
      ['记账', true],
      ['饮食', true],
    ])
    expect(tabs.find('.pill').exists()).toBe(false)
  })
})

describe('current user', () => {
  // The current user is kept for the whole run: each test starts a fresh one.
  async function freshRun() {
    vi.resetModules()
    localStorage.setItem('velmora-token', 't')
    return import('@/composables/useCurrentUser')
  }

  it('sends GET /me once for concurrent and later loads', async () => {
    const { useCurrentUser } = await freshRun()
    const held = deferred<HttpReply>()
    bridge.route('GET', `${API}/me`, () => held.promise)
    const { load, displayName } = useCurrentUser()
    const first = load()
    expect(load()).toBe(first)
    held.resolve(json(200, { display_name: 'Mia', username: 'mia' }))
    await first
    await load()
    expect(displayName.value).toBe('Mia')
    expect(bridge.requestsTo(`${API}/me`)).toHaveLength(1)
  })

  it('does not try again after a failure and shows nothing', async () => {
    const { useCurrentUser } = await freshRun()
    bridge.route('GET', `${API}/me`, { status: 500 })
    const { load, me, displayName } = useCurrentUser()
    await load()
    await load()
    expect(me.value).toBeNull()
    expect(displayName.value).toBe('')
    expect(bridge.requestsTo(`${API}/me`)).toHaveLength(1)
  })

  it.each([
    [{ display_name: '', username: 'nightowl' }, 'nightowl', 'N'],
    [{ display_name: 'mia', username: 'm' }, 'mia', 'M'],
    [{ username: '夜猫' }, '夜猫', '夜'],
    [{ display_name: '', username: '' }, null, null],
  ])('the side bar shows %o as %s', async (user, name, letter) => {
    await freshRun()
    bridge.route('GET', `${API}/me`, json(200, user))
    const { default: FreshSidebar } = await import('@/components/AppSidebar.vue')
    const router = memoryRouter()
    await router.push('/')
    const side = mount(FreshSidebar, { global: { plugins: [router] } })
    await flushPromises()
    expect(side.find('.user-name').exists() ? side.find('.user-name').text() : null).toBe(name)
    expect(side.find('.avatar').exists() ? side.find('.avatar').text() : null).toBe(letter)
    expect(side.find('.foot').text()).toContain('via Authentik')
  })
})
