// Number and link formatting of the tournament report, apart from the page
// so that it can be tested alone.

// Fixed decimals; a value that rounds to zero is "0.0", never "-0.0".
export function fmt(v, d = 1) {
  if (v === null || v === undefined || Number.isNaN(Number(v))) return 'n/a';
  const s = Number(v).toFixed(d);
  return /^-0(\.0*)?$/.test(s) ? s.slice(1) : s;
}

// With a plus sign when above zero (as rounded).
export function signed(v, d = 1) {
  const s = fmt(v, d);
  return s !== 'n/a' && Number(s) > 0 ? `+${s}` : s;
}

export const pct = (v) => (v === null || v === undefined ? 'n/a' : `${fmt(100 * v, 1)}%`);

// A link only for relative paths and plain files: never a script URL.
export function safeHref(path) {
  if (typeof path !== 'string' || path === '') return null;
  if (/^[a-z][a-z0-9+.-]*:/i.test(path)) return null;
  return path.split('/').map(encodeURIComponent).join('/');
}

// The match list in id order.
export const byId = (matches) => matches.slice().sort((a, b) => a.id - b.id);

// Width of a chart's y axis: its longest label, the tick marks and a gap.
export function axisSize(values, charPx = 7.5) {
  if (!values || !values.length) return 50;
  return Math.ceil(18 + charPx * Math.max(...values.map((v) => String(v).length)));
}
