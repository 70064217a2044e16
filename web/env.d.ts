/// <reference types="vite/client" />

// Deployment settings, replaced at build time (see vite.config.ts).
declare const __VELMORA_API_HOST__: string
declare const __VELMORA_SIGNIN_HOST__: string
declare const __VELMORA_CLIENT_ID__: string
declare const __VELMORA_FONT_URL__: string

interface VelmoraBridge {
  invoke(key: string, args?: object): Promise<unknown>
}

interface Window {
  __VELMORA__?: VelmoraBridge
}
