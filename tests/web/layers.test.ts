import { describe, expect, it } from 'vitest'

const API_SOURCES = import.meta.glob<string>('@/api/*.ts', { query: '?raw', import: 'default', eager: true })

// Imports and re-exports ("from '…'"), imports for effect ("import '…'") and dynamic ones ("import('…')").
const IMPORTED = /\b(?:from|import)\s*\(?\s*['"]([^'"]+)['"]/g

describe('layers', () => {
  it('the API layer imports nothing but its own modules', () => {
    const imports = Object.entries(API_SOURCES).flatMap(([file, text]) =>
      [...text.matchAll(IMPORTED)].map((m) => `${file} -> ${m[1]}`),
    )
    expect(Object.keys(API_SOURCES)).toContain('/api/client.ts')
    expect(imports.filter((line) => !/ -> \.\/[\w.-]+$/.test(line))).toEqual([])
  })
})
