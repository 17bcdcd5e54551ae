// Bots' debug drawings: standard-error lines starting with "#draw ", kept
// by the arena per seat and tick. The parser is strict: a line that is not
// exactly one of the shapes below is malformed, never drawn, and shown as
// text. "#trace " lines travel beside them for the trace overlay; they are
// neither drawn here nor malformed.
//   #draw color C            C: #rgb, #rrggbb or a name in COLOUR_NAMES
//   #draw point X Y
//   #draw line X1 Y1 X2 Y2
//   #draw path X1 Y1 X2 Y2 [X3 Y3 ...]   at most 64 points
//   #draw circle X Y R
//   #draw text X Y TEXT...   the rest of the line, as plain text

export const DRAW_PREFIX = '#draw ';
export const TRACE_PREFIX = '#trace ';
export const MAX_COORD = 1e9;
export const MAX_PATH_POINTS = 64;
// What one tick may cost the page, whatever a replay holds: lines read per
// seat, shapes and path points drawn over all seats, characters of a text.
export const DRAW_LIMITS = { linesPerSeat: 512, shapes: 2000, points: 10000, textChars: 200 };

// Fixed values: a bot's colour text never reaches the canvas itself.
export const COLOUR_NAMES = {
  red: '#ff4d4d', green: '#3ddc5a', blue: '#4d7dff', yellow: '#ffe14d', orange: '#ff9f40', purple: '#a45dff',
  cyan: '#3de0f0', magenta: '#ff4df0', white: '#ffffff', black: '#000000', grey: '#9aa0ad',
};
const ARITY = { point: 2, line: 4, circle: 3 };
const NUMBER = /^-?\d+(\.\d+)?$/;
const HEX = /^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/;

function num(tok) {
  if (!NUMBER.test(tok)) return null;
  const v = Number(tok);
  return Number.isFinite(v) && Math.abs(v) <= MAX_COORD ? v : null;
}

export function parseColour(tok) {
  if (Object.hasOwn(COLOUR_NAMES, tok)) return COLOUR_NAMES[tok];
  if (!HEX.test(tok)) return null;
  const h = tok.slice(1).toLowerCase();
  return h.length === 3 ? `#${h[0]}${h[0]}${h[1]}${h[1]}${h[2]}${h[2]}` : `#${h}`;
}

// One "#draw " line: {kind, ...} for a shape, {kind: 'color', colour}, or
// null when malformed.
export function parseDrawLine(line) {
  if (typeof line !== 'string' || !line.startsWith(DRAW_PREFIX)) return null;
  const body = line.slice(DRAW_PREFIX.length);
  const tokens = body.split(' ').filter((t) => t !== '');
  const [kind, ...args] = tokens;
  if (kind === 'color') {
    if (args.length !== 1) return null;
    const colour = parseColour(args[0]);
    return colour ? { kind, colour } : null;
  }
  if (kind === 'text') {
    // The text is the rest of the line after X and Y, spacing kept.
    const m = /^ *text +(\S+) +(\S+) +(.*)$/.exec(body);
    if (!m || m[3].trim() === '') return null;
    const x = num(m[1]), y = num(m[2]);
    if (x === null || y === null) return null;
    return { kind, x, y, text: m[3] };
  }
  const want = ARITY[kind];
  if (want === undefined && kind !== 'path') return null;
  if (kind === 'path' ? args.length < 4 || args.length % 2 !== 0 || args.length > 2 * MAX_PATH_POINTS : args.length !== want) return null;
  const v = args.map(num);
  if (v.some((x) => x === null)) return null;
  if (kind === 'point') return { kind, x: v[0], y: v[1] };
  if (kind === 'line') return { kind, pts: v };
  if (kind === 'path') return { kind, pts: v };
  if (v[2] < 0) return null;
  return { kind, x: v[0], y: v[1], r: v[2] };
}

// A seat's lines of one tick: the shapes to draw, each with its colour
// (the seat's until a colour line says otherwise), and the malformed lines.
export function parseSeatLines(lines, seatColour) {
  const shapes = [], malformed = [];
  let traces = 0, colour = seatColour, cut = 0;
  if (!Array.isArray(lines)) return { shapes, malformed, traces, cut };
  const n = Math.min(lines.length, DRAW_LIMITS.linesPerSeat);
  cut = lines.length - n;
  for (let i = 0; i < n; i++) {
    const line = lines[i];
    if (typeof line === 'string' && line.startsWith(TRACE_PREFIX)) {
      traces++;
      continue;
    }
    const d = parseDrawLine(line);
    if (!d) malformed.push(typeof line === 'string' ? line : String(line));
    else if (d.kind === 'color') colour = d.colour;
    else shapes.push({ ...d, colour });
  }
  return { shapes, malformed, traces, cut };
}

// The raw lines (drawing and trace) seat s kept at tick t; [] when none.
export function drawLinesAt(model, t, s) {
  const row = model.draw && model.draw.frames[t];
  const lines = row && row[s];
  return Array.isArray(lines) ? lines : [];
}

// Shapes of the given seats at tick t, within DRAW_LIMITS over all of them;
// dropped: lines left unparsed or shapes left out once a limit is reached,
// so that a hostile tick costs no more than the limits allow.
export function shapesAt(model, t, seats, colours) {
  const out = [];
  let points = 0, dropped = 0, full = false;
  for (const s of seats) {
    const lines = drawLinesAt(model, t, s);
    const n = Math.min(lines.length, DRAW_LIMITS.linesPerSeat);
    let colour = colours[s];
    for (let i = 0; i < n; i++) {
      if (full) {
        // The tick's budget is spent: the rest is not even read.
        dropped += n - i;
        break;
      }
      const d = parseDrawLine(lines[i]);
      if (!d) continue;
      if (d.kind === 'color') {
        colour = d.colour;
        continue;
      }
      const cost = d.pts ? d.pts.length / 2 : 1;
      if (out.length >= DRAW_LIMITS.shapes || points + cost > DRAW_LIMITS.points) {
        full = true;
        dropped++;
        continue;
      }
      points += cost;
      out.push({ seat: s, ...d, colour });
    }
  }
  return { shapes: out, dropped };
}

// Which seats' drawings are shown: in a seat's point of view only its own
// (they are its knowledge), in the all-seeing view every seat toggled on.
export function seatsShown(nSeats, pov, on) {
  if (pov !== null && pov !== undefined) return on[pov] ? [pov] : [];
  const out = [];
  for (let s = 0; s < nSeats; s++) if (on[s]) out.push(s);
  return out;
}

// Paints shapes in world coordinates; toScreen maps a world point to the
// canvas, scale is pixels per world unit.
export function paintShapes(ctx, shapes, toScreen, scale) {
  ctx.save();
  ctx.lineWidth = 2;
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  ctx.font = '12px system-ui, sans-serif';
  ctx.textBaseline = 'middle';
  for (const sh of shapes) {
    ctx.strokeStyle = sh.colour;
    ctx.fillStyle = sh.colour;
    if (sh.kind === 'point') {
      const [x, y] = toScreen(sh.x, sh.y);
      ctx.beginPath();
      ctx.arc(x, y, 3, 0, 2 * Math.PI);
      ctx.fill();
    } else if (sh.kind === 'line' || sh.kind === 'path') {
      ctx.beginPath();
      for (let i = 0; i < sh.pts.length; i += 2) {
        const [x, y] = toScreen(sh.pts[i], sh.pts[i + 1]);
        if (i === 0) ctx.moveTo(x, y);
        else ctx.lineTo(x, y);
      }
      ctx.stroke();
    } else if (sh.kind === 'circle') {
      const [x, y] = toScreen(sh.x, sh.y);
      ctx.beginPath();
      ctx.arc(x, y, Math.min(sh.r * scale, 1e5), 0, 2 * Math.PI);
      ctx.stroke();
    } else if (sh.kind === 'text') {
      const [x, y] = toScreen(sh.x, sh.y);
      ctx.fillText(sh.text.slice(0, DRAW_LIMITS.textChars), x, y);
    }
  }
  ctx.restore();
}
