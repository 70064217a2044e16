import { existsSync, readdirSync } from 'node:fs'
import { fileURLToPath, URL } from 'node:url'
import tailwindcss from '@tailwindcss/vite'
import vue from '@vitejs/plugin-vue'
import type { Plugin } from 'vite'
import { defineConfig } from 'vitest/config'

// Deployment settings arrive as environment variables (CMake passes its cache values); the
// fallbacks only serve unit tests and a bare `npm run build`.
const DEFAULT_FONT_URL =
  'https://fonts.googleapis.com/css2' +
  '?family=Noto+Sans+SC:wght@300;400;500' +
  '&family=Noto+Serif+SC:wght@400;500;600' +
  '&family=Space+Mono:wght@400;700' +
  '&display=swap'

function setting(name: string, fallback: string): string {
  const value = process.env[name]
  return value === undefined || value === '' ? fallback : value
}

const apiHost = setting('VELMORA_API_HOST', 'api.velmora.invalid')
const signinHost = setting('VELMORA_SIGNIN_HOST', 'signin.velmora.invalid')
const clientId = setting('VELMORA_CLIENT_ID', 'velmoraPlaceholderClientId00000000000000')
const fontUrl = setting('VELMORA_FONT_URL', DEFAULT_FONT_URL)

// The host's asset table holds exactly these files: the entry page, the main script and style
// sheet, one script and style sheet per lazy page, and the three icons in public/. Anything else
// (a chunk split off between lazy pages, a stray asset or public file) fails the build here.
const LAZY_PAGES = ['SleepListView', 'SleepNewView', 'SleepDetailView', 'SleepEditView']
const PUBLIC_FILES = ['apple-touch-icon.png', 'favicon.ico', 'favicon.svg']

function exactOutput(): Plugin {
  const hashed = ['index', ...LAZY_PAGES].flatMap((name) => [
    new RegExp(`^assets/${name}-[\\w-]{8}\\.js$`),
    new RegExp(`^assets/${name}-[\\w-]{8}\\.css$`),
  ])
  let publicDir = ''
  return {
    name: 'velmora-exact-output',
    apply: 'build',
    enforce: 'post',
    configResolved(config) {
      publicDir = config.publicDir
    },
    generateBundle(_options, bundle) {
      const files = Object.keys(bundle)
      const extra = files.filter((f) => f !== 'index.html' && !hashed.some((re) => re.test(f)))
      const notOnce = hashed.filter((re) => files.filter((f) => re.test(f)).length !== 1).map((re) => re.source)
      if (!files.includes('index.html')) notOnce.push('index.html')
      const publicFiles = existsSync(publicDir) ? readdirSync(publicDir, { recursive: true }).map(String).sort() : []
      extra.push(...publicFiles.filter((f) => !PUBLIC_FILES.includes(f)).map((f) => `public/${f}`))
      notOnce.push(...PUBLIC_FILES.filter((f) => !publicFiles.includes(f)).map((f) => `public/${f}`))
      if (extra.length > 0 || notOnce.length > 0) {
        this.error(`unexpected build output: extra [${extra.join(', ')}], not exactly once [${notOnce.join(', ')}]`)
      }
    },
  }
}

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: '/',
  // Tailwind's own optimiser reorders the layer statement; Vite's minifier keeps the order.
  plugins: [vue(), tailwindcss({ optimize: false }), exactOutput()],
  define: {
    __VELMORA_API_HOST__: JSON.stringify(apiHost),
    __VELMORA_SIGNIN_HOST__: JSON.stringify(signinHost),
    __VELMORA_CLIENT_ID__: JSON.stringify(clientId),
    __VELMORA_FONT_URL__: JSON.stringify(fontUrl),
  },
  resolve: {
    alias: { '@': fileURLToPath(new URL('.', import.meta.url)) },
    // Tests in tests/web have no node_modules above them; resolve their packages from here.
    dedupe: ['vue', 'vue-router', '@vue/test-utils'],
  },
  build: {
    // `--outDir` on the command line overrides this; CMake builds into its own tree.
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    sourcemap: false,
    manifest: false,
    reportCompressedSize: false,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      // The token refresh imports the settings hand-off lazily on purpose (see api/client.ts).
      checks: { ineffectiveDynamicImport: false },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  // The unit tests live beside the front end, in tests/web.
  server: { fs: { allow: ['.', '../tests/web'] } },
  test: {
    dir: fileURLToPath(new URL('../tests/web', import.meta.url)),
    include: ['**/*.test.ts'],
    environment: 'jsdom',
    setupFiles: [fileURLToPath(new URL('../tests/web/setup.ts', import.meta.url))],
    restoreMocks: true,
    // CI runs these beside the native and window tests; the first mount of the whole app can take
    // longer than the default 5 s on a loaded machine.
    testTimeout: 30_000,
  },
})
