// The timeline under the map: kills marked at the top in the killer's
// colour and at the bottom in the victim's, each seat's faults as red
// ticks in its own lane (a crash as a taller mark), collapse waves as thin
// orange lines. A press near a mark lands on it exactly; a drag seeks.
import { EV } from './replay.js';
import { clampTick, eventsOf } from './model.js';
import { SEAT_COLOURS } from './render.js';

const SNAP_PX = 5;

export function makeTimeline(canvas, model, index, onSeek) {
  const last = Math.max(1, model.nFrames - 1);
  let image = null;
  // One mapping both ways: tick t sits at x = 1 + t / last * (w - 2).
  const xOf = (t, w) => 1 + (t / last) * (w - 2);
  const tickOfX = (x, w) => clampTick(model, ((x - 1) / Math.max(1, w - 2)) * last);
  const collapses = [];
  for (let t = 0; t < model.nFrames; t++) for (const e of eventsOf(model, t)) if (e.kind === EV.collapse) collapses.push(Math.min(t + 1, last));
  const crashes = model.outcome ? model.outcome.seats.map((o) => (o.crashed ? o.crashTick : -1)) : [];

  function paint(w, h, dpr) {
    image = document.createElement('canvas');
    image.width = canvas.width;
    image.height = canvas.height;
    const g = image.getContext('2d');
    g.scale(dpr, dpr);
    g.fillStyle = '#262a32';
    g.fillRect(0, 8, w, h - 16);
    g.fillStyle = '#ff8c1a';
    for (const t of collapses) g.fillRect(xOf(t, w), 8, 1, h - 16);
    // Fault lanes in the lower half of the band, one per seat.
    const lane = (h - 16) / 2 / model.nSeats;
    for (let s = 0; s < model.nSeats; s++) {
      const y = h / 2 + s * lane;
      g.fillStyle = '#ff4d4d';
      for (const t of index.faults[s]) if (t !== crashes[s]) g.fillRect(xOf(t, w) - 0.5, y, 1, Math.max(1, lane - 0.5));
      if (crashes[s] >= 0) {
        const x = xOf(crashes[s], w);
        g.fillStyle = '#ff4d4d';
        g.fillRect(x - 1.5, 8, 3, h - 16);
        g.fillStyle = SEAT_COLOURS[s];
        g.fillRect(x - 1.5, y, 3, Math.max(2, lane));
      }
    }
    for (const k of index.kills) {
      const x = xOf(k.tick, w);
      g.fillStyle = SEAT_COLOURS[k.killer] ?? '#aaa';
      g.beginPath();
      g.moveTo(x - 4, 0);
      g.lineTo(x + 4, 0);
      g.lineTo(x, 8);
      g.fill();
      g.fillStyle = SEAT_COLOURS[k.victim] ?? '#aaa';
      g.beginPath();
      g.moveTo(x - 4, h);
      g.lineTo(x + 4, h);
      g.lineTo(x, h - 8);
      g.fill();
      g.fillRect(x - 0.5, 8, 1, h - 16);
    }
  }

  // marks: { ticks, colour } drawn in the upper half of the band, or null.
  function draw(t, marks = null) {
    const dpr = window.devicePixelRatio || 1;
    const w = canvas.clientWidth, h = canvas.clientHeight;
    if (canvas.width !== Math.round(w * dpr) || canvas.height !== Math.round(h * dpr) || !image) {
      canvas.width = Math.round(w * dpr);
      canvas.height = Math.round(h * dpr);
      paint(w, h, dpr);
    }
    const c = canvas.getContext('2d');
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.clearRect(0, 0, canvas.width, canvas.height);
    c.drawImage(image, 0, 0);
    c.setTransform(dpr, 0, 0, dpr, 0, 0);
    if (marks) {
      c.fillStyle = marks.colour;
      for (const u of marks.ticks) c.fillRect(Math.round(xOf(u, w)) - 1, 9, 2, h / 2 - 10);
    }
    const x = xOf(t, w);
    c.fillStyle = 'rgba(86,180,233,0.25)';
    c.fillRect(0, 8, x, h - 16);
    c.fillStyle = '#ffffff';
    c.fillRect(x - 1, 4, 2, h - 8);
  }

  // The tick under a pointer; with snap, the nearest kill or crash mark
  // within a few pixels instead.
  function tickAt(e, snap) {
    const r = canvas.getBoundingClientRect();
    const x = e.clientX - r.left;
    if (snap) {
      let best = null, bestD = SNAP_PX + 0.01;
      const marks = [...index.kills.map((k) => k.tick), ...crashes.filter((t) => t >= 0)];
      for (const t of marks) {
        const d = Math.abs(xOf(t, r.width) - x);
        if (d < bestD) {
          best = t;
          bestD = d;
        }
      }
      if (best !== null) return best;
    }
    return tickOfX(x, r.width);
  }

  const killText = (k) => `tick ${k.tick}: ${k.killer >= 0 ? `${k.killer} ${model.seats[k.killer]?.name ?? ''} killed ` : ''}${k.victim} ${model.seats[k.victim]?.name ?? ''} (${k.type})`;
  canvas.onpointerdown = (e) => {
    canvas.setPointerCapture(e.pointerId);
    onSeek(tickAt(e, true));
  };
  canvas.onpointermove = (e) => {
    if (canvas.hasPointerCapture(e.pointerId)) {
      onSeek(tickAt(e, false));
      return;
    }
    const r = canvas.getBoundingClientRect();
    const x = e.clientX - r.left;
    const near = index.kills.filter((k) => Math.abs(xOf(k.tick, r.width) - x) <= SNAP_PX);
    const t = tickAt(e, false);
    canvas.title = near.length ? near.map(killText).join('\n') : `tick ${t} — drag to seek; kills: top killer, bottom victim; red: faults per seat`;
  };

  return { draw, xOf: (t) => xOf(t, canvas.getBoundingClientRect().width), invalidate: () => { image = null; } };
}
