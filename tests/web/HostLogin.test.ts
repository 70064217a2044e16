import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge, deferred, json, type HttpReply } from './fakeBridge'
import { DEVICE_URL, DISCOVERY_URL, TOKEN_URL, discovery, pending } from './idp'

const DEVICE = {
  device_code: 'dc',
  user_code: 'WDJB-MJHT',
  verification_uri: 'https://signin.velmora.invalid/device',
  verification_uri_complete: 'https://signin.velmora.invalid/device?code=WDJB-MJHT',
  interval: 5,
  expires_in: 600,
}
const HEADING = 'velmora登录通过浏览器完成一次授权，之后本机将自动保持登录。'

// Fresh sign-in state for every test.
async function mountPage() {
  vi.resetModules()
  const { default: HostLogin } = await import('@/components/HostLogin.vue')
  return mount(HostLogin)
}

function script(device: object, ...polls: HttpReply[]) {
  bridge.route('GET', DISCOVERY_URL, discovery).route('POST', DEVICE_URL, json(200, device)).route('POST', TOKEN_URL, ...polls)
}

beforeEach(() => {
  vi.useFakeTimers({ now: 0 })
})

afterEach(() => {
  vi.useRealTimers()
})

describe('HostLogin', () => {
  it('idle: the heading and the main button only', async () => {
    const page = await mountPage()
    expect(page.find('.titles').text()).toBe(HEADING)
    expect(page.find('button.primary').text()).toBe('使用浏览器登录')
    expect(page.findAll('button')).toHaveLength(1)
    expect(page.find('.err').exists()).toBe(false)
  })

  it('starting: dots over the preparing hint, no button', async () => {
    const page = await mountPage()
    const device = deferred<HttpReply>()
    bridge.route('GET', DISCOVERY_URL, discovery).route('POST', DEVICE_URL, () => device.promise)
    await page.find('button.primary').trigger('click')
    await flushPromises()
    expect(page.findAll('.state .dots > span')).toHaveLength(3)
    expect(page.find('.state .hint').text()).toBe('正在准备登录…')
    expect(page.find('button').exists()).toBe(false)
  })

  it('pending: code, hint, reopen button, the plain address and the waiting row', async () => {
    const page = await mountPage()
    script(DEVICE, pending)
    await page.find('button.primary').trigger('click')
    await flushPromises()

    expect(page.find('.titles').text()).toBe(HEADING)
    expect(page.find('.code-card .code-label').text()).toBe('验证码')
    expect(page.find('.code-card .code.mono').text()).toBe('WDJB-MJHT')
    expect(page.find('.pending > .hint').text()).toBe('浏览器应已打开授权页。请确认其中显示的验证码与上方一致，然后批准登录。')
    expect(page.find('.uri.mono').text()).toBe(DEVICE.verification_uri)
    expect(page.find('.waiting .hint').text()).toBe('等待授权…')
    expect(page.findAll('.waiting .dots > span')).toHaveLength(3)
    expect(page.find('button.primary').exists()).toBe(false)

    const reopen = page.find('button.ghost')
    expect(reopen.text()).toBe('重新打开授权页')
    await reopen.trigger('click')
    await reopen.trigger('click')
    expect(bridge.callsOf('plugin:opener|open_url')).toEqual(Array(3).fill({ url: DEVICE.verification_uri_complete }))
  })

  it('reopen survives a failing browser and falls back to the plain address', async () => {
    const page = await mountPage()
    script({ ...DEVICE, verification_uri_complete: undefined }, pending)
    bridge.command('plugin:opener|open_url', () => Promise.reject('no handler'))
    await page.find('button.primary').trigger('click')
    await flushPromises()
    await page.find('button.ghost').trigger('click')
    await flushPromises()
    expect(bridge.callsOf('plugin:opener|open_url')).toEqual(Array(2).fill({ url: DEVICE.verification_uri }))
    expect(page.find('.code').text()).toBe('WDJB-MJHT')
  })

  it.each([
    ['a denial', json(400, { error: 'access_denied' }), '登录失败，请重试'],
    ['a code the provider expired', json(400, { error: 'expired_token' }), '登录超时，请重试'],
    ['an answer without a token', json(200, {}), '登录失败，请重试'],
  ] as [string, HttpReply, string][])('error after %s: the button and only the Chinese message', async (_name, poll, message) => {
    const page = await mountPage()
    script(DEVICE, poll)
    await page.find('button.primary').trigger('click')
    await vi.advanceTimersByTimeAsync(5_000)
    expect(page.find('button.primary').exists()).toBe(true)
    expect(page.find('.err').text()).toBe(message)
    expect(page.text()).not.toMatch(/token|error|denied/i)
  })

  it('error after the deadline reads "登录超时，请重试"', async () => {
    const page = await mountPage()
    script({ ...DEVICE, expires_in: 10 }, pending)
    await page.find('button.primary').trigger('click')
    await vi.advanceTimersByTimeAsync(10_000)
    expect(page.find('.err').text()).toBe('登录超时，请重试')
  })
})
