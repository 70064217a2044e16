// The bare pages' clock: the element #clock counts the seconds since the page loaded, renewed each
// second as a running clock is.
const clock = document.getElementById('clock');
const start = Date.now();
const two = (n) => String(n).padStart(2, '0');
setInterval(() => {
  const s = Math.floor((Date.now() - start) / 1000);
  clock.textContent = `${two(Math.floor(s / 3600))}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}`;
}, 1000);
