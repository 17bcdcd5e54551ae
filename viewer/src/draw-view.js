// The bots' drawings on the page: a toggle per seat and one for all, the
// overlay the renderer paints, and the selected seat's drawing lines of the
// tick in the side panel (malformed ones as text).
import { drawLinesAt, paintShapes, parseSeatLines, seatsShown, shapesAt } from './draw.js';
import { el } from './panel.js';

export function makeDrawView(ui, model, colours, onChange) {
  const N = model.nSeats;
  const on = new Array(N).fill(true);
  const has = model.draw !== null;
  ui.drawToggles.replaceChildren();
  ui.drawRow.hidden = !has;
  const allBtn = el('button', { text: 'all', title: 'All seats\' drawings on or off (d)', 'data-draw': 'all' });
  const btns = [];
  allBtn.addEventListener('click', () => setAll(!on.every(Boolean)));
  ui.drawToggles.append(allBtn);
  for (let s = 0; s < N; s++) {
    const b = el('button', { text: String(s), title: `Seat ${s}'s drawings`, 'data-draw': String(s) });
    b.style.color = colours[s];
    b.addEventListener('click', () => set(s, !on[s]));
    ui.drawToggles.append(b);
    btns.push(b);
  }
  function refresh() {
    btns.forEach((b, s) => b.classList.toggle('on', on[s]));
    allBtn.classList.toggle('on', on.every(Boolean));
    onChange();
  }
  function set(s, v) {
    on[s] = v;
    refresh();
  }
  function setAll(v) {
    on.fill(v);
    refresh();
  }
  refresh();

  const stats = { shapes: 0, dropped: 0 };
  // The renderer's overlay for tick t in point of view pov.
  function overlay(t, pov) {
    if (!has) return null;
    const { shapes, dropped } = shapesAt(model, t, seatsShown(N, pov, on), colours);
    stats.shapes = shapes.length;
    stats.dropped = dropped;
    return shapes.length ? (ctx, toScreen, scale) => paintShapes(ctx, shapes, toScreen, scale) : null;
  }

  // Seat s's lines of tick t, under the I/O inspector: counts, and every
  // malformed line as text (bot text never becomes markup).
  function updateLog(t, s, pov) {
    if (!has) {
      ui.drawLog.replaceChildren();
      return;
    }
    const kids = [el('h3', { text: 'Drawing' })];
    if (pov !== null && pov !== s) {
      kids.push(el('p', { class: 'note', text: `Seat ${s}'s drawings are its own knowledge: not shown in seat ${pov}'s point of view.` }));
      ui.drawLog.replaceChildren(...kids);
      return;
    }
    const p = parseSeatLines(drawLinesAt(model, t, s), colours[s]);
    const lost = model.draw.dropped[t] || 0;
    let text = `${p.shapes.length} shape${p.shapes.length === 1 ? '' : 's'}, ${p.traces} trace record${p.traces === 1 ? '' : 's'}`;
    if (p.malformed.length) text += `, ${p.malformed.length} malformed`;
    if (!on[s]) text += ' (drawings of this seat switched off)';
    if (lost) text += `; the arena left out ${lost} line${lost === 1 ? '' : 's'} over its caps this tick`;
    kids.push(el('div', { class: 'note', text }));
    if (p.malformed.length)
      kids.push(el('h3', { text: 'Malformed drawing lines (not drawn)' }), el('pre', { class: 'draw-bad', text: p.malformed.map((l) => (l.length > 500 ? `${l.slice(0, 500)} …` : l)).join('\n') }));
    ui.drawLog.replaceChildren(...kids);
  }

  return { overlay, updateLog, setAll: () => setAll(!on.every(Boolean)), stats, on };
}
