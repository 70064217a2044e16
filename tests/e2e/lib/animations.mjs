// What a page animates once it has settled. An entrance leaves its element when it has run, so a
// page at rest holds only its endless motion, and that motion must be of the kind the web view
// composites without repainting: opacity and transform.
import assert from 'node:assert/strict';
import { waitFor } from './wait.mjs';

// Each animation of the document: its keyframes' name (the scoped styles' hash cut off) or the
// transitioned property, its element as tag.classes with the pseudo-element, whether it repeats
// forever, its play state and fill mode, and the properties its keyframes change.
const DESCRIBE_ANIMATIONS = `
  const timingKeys = new Set(['offset', 'computedOffset', 'easing', 'composite']);
  return document.getAnimations().map((animation) => {
    const effect = animation.effect;
    const element = effect.target;
    const name = animation.animationName ?? animation.transitionProperty ?? animation.constructor.name;
    return {
      name: name.replace(/-[0-9a-f]{8}$/, ''),
      target: element.localName + [...element.classList].map((c) => '.' + c).join('') + (effect.pseudoElement ?? ''),
      endless: effect.getComputedTiming().iterations === Infinity,
      playState: animation.playState,
      fill: effect.getComputedTiming().fill,
      properties: [...new Set(effect.getKeyframes().flatMap(Object.keys))].filter((key) => !timingKeys.has(key)).sort(),
    };
  });`;

export const describeAnimations = (session) => session.execute(DESCRIBE_ANIMATIONS);

const line = (a) => `${a.name} on ${a.target} (${a.playState}, fill ${a.fill}, ${a.endless ? 'endless' : 'finite'})`;

// Waits until the page holds nothing but endless running animations, and checks that they change
// only opacity and transform. Returns them as "name@target", sorted, for a page's own checks.
export async function animationsAtRest(session, { timeout = 10000 } = {}) {
  let animations = [];
  try {
    await waitFor(
      async () => {
        animations = await describeAnimations(session);
        return animations.every((a) => a.endless && a.playState === 'running');
      },
      { timeout, what: 'the page to hold only its endless animations' },
    );
  } catch (error) {
    const left = new Map();
    for (const a of animations.filter((a) => !a.endless || a.playState !== 'running')) left.set(line(a), (left.get(line(a)) ?? 0) + 1);
    const listed = [...left].map(([text, count]) => (count > 1 ? `${text} × ${count}` : text));
    throw new Error(`${error.message}; still there: ${listed.join('; ')}`, { cause: error });
  }
  const repainting = animations.filter((a) => a.properties.some((p) => p !== 'opacity' && p !== 'transform'));
  assert.deepEqual(
    repainting.map((a) => `${line(a)} changes ${a.properties.join(', ')}`),
    [],
    'endless animations change only opacity and transform',
  );
  return animations.map((a) => `${a.name}@${a.target}`).sort();
}
