// How sections, cards and fields make their entrance: bound on a <Transition> or <TransitionGroup>
// (`v-bind="entrance"`), they give the element the class `entering` while its entrance runs, and Vue
// takes the class off again once the animation has ended. A component declares its animation under
// `.entering`; the element is then drawn by its own style, which is the entrance's last frame. An
// animation that stays on its element, even one that has finished and only holds its last frame,
// keeps the web view producing frames for as long as the page is shown.
export const entrance = { appear: true, type: 'animation', enterActiveClass: 'entering' } as const

const CASCADE_STEP_MS = 45
// The first screenful of cards enters one step after another; every card further down enters with
// the last of these steps, so that a list of any length is in place within a second.
const CASCADE_STEPS = 12

/** The entrance delay of the card at `index` (from 0) in a list. */
export function cascadeDelay(index: number): string {
  return `${Math.min(index, CASCADE_STEPS - 1) * CASCADE_STEP_MS}ms`
}
