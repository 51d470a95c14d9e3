// The text cursor's blink, on a canvas of one pixel that the page stretches over the cursor's
// place: filled in the cursor's colour while it is shown, cleared while it is hidden. It runs in a
// worker of its own, which page.js hands the cursor's canvas, so that no blink wakes the page's
// own thread; or on the page, where the browser lets no worker draw a canvas.
"use strict";

// Returns the function that tells it the cursor's look: null (no cursor), or { color, blinkFrom }
// with blinkFrom in ms since 1970, when the first shown quarter of a second began (NaN: always
// shown).
function cursorBlinker(canvas, blinkMs) {
  const context = canvas.getContext("2d");
  let look = null, timer = 0, shown = false;
  const show = (on) => {
    if (on === shown) return;
    shown = on;
    context.clearRect(0, 0, canvas.width, canvas.height);
    if (!on) return;
    context.fillStyle = look.color;
    context.fillRect(0, 0, canvas.width, canvas.height);
  };
  const blink = () => {
    clearTimeout(timer);
    timer = 0;
    if (!look) return show(false);
    if (Number.isNaN(look.blinkFrom)) return show(true);
    const into = (performance.timeOrigin + performance.now() - look.blinkFrom) % (2 * blinkMs);
    show(into < blinkMs);
    // A moment past the change, so that the timer never wakes just before it.
    timer = setTimeout(blink, blinkMs - (into % blinkMs) + 1);
  };
  return (next) => {
    if (look && next && next.color !== look.color) shown = false;  // drawn again in its new colour
    look = next;
    blink();
  };
}

if (typeof document === "undefined") {
  let tell = null;
  onmessage = (e) => {
    if (e.data.canvas) tell = cursorBlinker(e.data.canvas, e.data.blinkMs);
    else tell(e.data.look);
  };
}
