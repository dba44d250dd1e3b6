'use strict';

// A logger that passes a line at most once per `ms`, saying how many it held back.
function throttled(log, ms) {
  let last = -Infinity;
  let held = 0;
  return (line) => {
    const now = Date.now();
    if (now - last < ms) {
      held++;
      return;
    }
    last = now;
    log(held ? `${line} (and ${held} more like it)` : line);
    held = 0;
  };
}

module.exports = { throttled };
