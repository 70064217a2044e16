import { mount, flushPromises } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import HealthConnectSync from '@/components/HealthConnectSync.vue'
import { clearTokens, setRefreshToken, setToken } from '@/api/tokens'
import { pushSyncConfig } from '@/composables/healthSync'
import { bridge, deferred, type HttpReply } from './fakeBridge'
import { API, CLIENT_ID, DISCOVERY_URL, TOKEN_URL, discovery } from './idp'

const handOffs = () => bridge.callsOf('plugin:health-connect|set_sync_config')

describe('pushSyncConfig', () => {
  it('signed in: one discovery, then the stored tokens with the endpoint and client id', async () => {
    localStorage.setItem('velmora-token', 'id')
    localStorage.setItem('velmora-refresh-token', 'r')
    bridge.route('GET', DISCOVERY_URL, discovery)
    await pushSyncConfig()
    expect(bridge.requests.map((r) => r.url)).toEqual([DISCOVERY_URL])
    expect(handOffs()).toEqual([
      { config: { apiBase: API, idToken: 'id', refreshToken: 'r', tokenEndpoint: TOKEN_URL, clientId: CLIENT_ID, days: 7 } },
    ])
    expect(Object.keys((handOffs()[0] as { config: object }).config)).toEqual([
      'apiBase', 'idToken', 'refreshToken', 'tokenEndpoint', 'clientId', 'days',
    ])
  })

  it('signed out: empty values and no discovery', async () => {
    await pushSyncConfig()
    expect(bridge.requests).toEqual([])
    expect(handOffs()).toEqual([{ config: { apiBase: API, idToken: '', refreshToken: '', tokenEndpoint: '', clientId: '', days: 7 } }])
  })

  it('an empty bearer token still hands over the refresh token, without discovery', async () => {
    localStorage.setItem('velmora-token', '')
    localStorage.setItem('velmora-refresh-token', 'r')
    await pushSyncConfig()
    expect(handOffs()).toMatchObject([{ config: { idToken: '', refreshToken: 'r', tokenEndpoint: '', clientId: '' } }])
  })

  it('reads the refresh token only after the discovery has answered', async () => {
    localStorage.setItem('velmora-token', 'id')
    localStorage.setItem('velmora-refresh-token', 'old')
    const answer = deferred<HttpReply>()
    bridge.route('GET', DISCOVERY_URL, () => answer.promise)
    const done = pushSyncConfig()
    await flushPromises()
    localStorage.setItem('velmora-refresh-token', 'newer')
    answer.resolve(discovery)
    await done
    expect(handOffs()).toMatchObject([{ config: { idToken: 'id', refreshToken: 'newer' } }])
  })

  it('a failed discovery sends nothing and fails silently', async () => {
    localStorage.setItem('velmora-token', 'id')
    bridge.route('GET', DISCOVERY_URL, { status: 500 })
    await expect(pushSyncConfig()).resolves.toBeUndefined()
    expect(handOffs()).toEqual([])
  })

  it('a refused hand-off fails silently', async () => {
    bridge.command('plugin:health-connect|set_sync_config', () => {
      throw 'invalid args `config` for command `set_sync_config`'
    })
    await expect(pushSyncConfig()).resolves.toBeUndefined()
    expect(handOffs()).toHaveLength(1)
  })
})

describe('following the token store', () => {
  it('hands over once for tokens stored together, again for later ones, and nothing on removal', async () => {
    bridge.route('GET', DISCOVERY_URL, discovery)
    setToken('id')
    setRefreshToken('r')
    expect(handOffs()).toEqual([])
    await flushPromises()
    expect(handOffs()).toEqual([
      { config: { apiBase: API, idToken: 'id', refreshToken: 'r', tokenEndpoint: TOKEN_URL, clientId: CLIENT_ID, days: 7 } },
    ])
    setToken('id-2')
    await flushPromises()
    expect(handOffs()).toMatchObject([{}, { config: { idToken: 'id-2', refreshToken: 'r' } }])
    clearTokens()
    await flushPromises()
    expect(handOffs()).toHaveLength(2)
  })
})

describe('HealthConnectSync', () => {
  it('shows nothing off Android and asks once per mount', async () => {
    const panel = mount(HealthConnectSync)
    await flushPromises()
    expect(panel.find('section').exists()).toBe(false)
    expect(panel.text()).toBe('')
    expect(bridge.calls.map((c) => c.key)).toEqual(['plugin:health-connect|availability'])
  })

  it('shows the unsupported hint when the call fails, and hands nothing over', async () => {
    bridge.command('plugin:health-connect|availability', () => {
      throw 'Command plugin:health-connect|availability not allowed by ACL'
    })
    const panel = mount(HealthConnectSync)
    expect(panel.find('section').exists()).toBe(false)
    await flushPromises()
    expect(panel.find('section.sync .head .label').text()).toBe('手表数据')
    expect(panel.find('section.sync .head .src').text()).toBe('Health Connect')
    expect(panel.find('p.msg.hint').text()).toBe('本机没有 Health Connect（需 Android 9 及以上并安装该应用）')
    expect(handOffs()).toEqual([])
  })
})
