// End-to-end: a real arena match, its replay opened in headless Chromium the
// way a person uses the viewer (keys, clicks, the address), checked by the
// panel's text and canvas pixels; then the one-file page opened from disk,
// and crafted replays. Screenshots go to the output directory.
//   node test/e2e.mjs --arena PATH --bot PATH --bundle DIR --out DIR
// Exit 77 (skipped) only when playwright-core or chromium is not installed.
import { execFileSync } from 'node:child_process';
import { chmodSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gunzipSync, gzipSync } from 'node:zlib';
import { e2eSetup, launch, makeChecks, serve } from './browser.mjs';
import { parseReplayBytes, F } from '../src/replay.js';
import { buildIndex, fighter, jumpEvent, observationInts, observationText, seenIn, viewAt } from '../src/model.js';

const here = dirname(fileURLToPath(import.meta.url));
const { arena: ARENA, bot: BOT, bundle: BUNDLE, out: OUT } = e2eSetup(join(here, '..'));
const checks = makeChecks();
const check = checks.check;
// A group of checks that goes on to the next group when it throws.
async function section(name, fn) {
  try {
    await fn();
  } catch (e) {
    check(false, `${name}: ${String(e.message).split('\n')[0]}`);
  }
}

// --- The match: eight heuristic bots with a delay of three ticks.
const replayPath = join(OUT, 'match.json.gz');
const htmlPath = join(OUT, 'match.html');
const names = ['alpha', 'bravo', 'charlie', 'delta', 'echo', 'foxtrot', 'golf', 'hotel'].flatMap((n) => ['--name', n]);
execFileSync(ARENA, ['--replay-io', '--replay', replayPath, '--html', htmlPath, '--record', join(OUT, 'rec'), '--log-dir', join(OUT, 'logs'),
  '-s', 'DELAY=3', '--ticks', '500', '--timeout', '2000', ...names, ...new Array(8).fill(BOT)], { stdio: ['ignore', 'inherit', 'inherit'] });

// A short hostile match for the one-file page: seat names and standard
// error that try to end the script element or become markup.
const EVIL_NAME = '<img src=x onerror="window.__pwned=1">';
const EVIL_TITLE = '</title><script>window.__pwned=3</script>';
const EVIL_ERR = '</script><!--<script>window.__pwned=2</script>';
const wrapper = join(OUT, 'noisy-bot.sh');
writeFileSync(wrapper, `#!/bin/sh\nprintf '%s\\n' '${EVIL_ERR}' >&2\nexec '${BOT}'\n`);
chmodSync(wrapper, 0o755);
const evilHtml = join(OUT, 'hostile.html');
execFileSync(ARENA, ['--replay-io', '--html', evilHtml, '--log-dir', join(OUT, 'hostile-logs'), '--ticks', '30', '--timeout', '2000',
  '--name', EVIL_NAME, '--name', EVIL_TITLE, wrapper, BOT], { stdio: ['ignore', 'ignore', 'inherit'] });

// A faulty bot in a team match: two malformed answers, one late, then it
// crashes on a signal.
const faultyBot = join(OUT, 'faulty-bot.sh');
writeFileSync(faultyBot, `#!/bin/sh
n=0
'${BOT}' | while IFS= read -r line; do
  n=$((n + 1))
  case $n in
    5|6) echo garbage ;;
    12) sleep 0.6; echo "$line" ;;
    40) kill -SEGV $$; exit ;;
    *) echo "$line" ;;
  esac
done
`);
chmodSync(faultyBot, 0o755);
const teamPath = join(OUT, 'team.json.gz');
execFileSync(ARENA, ['--replay-io', '--replay', teamPath, '--mode', '2', '--ticks', '150', '--timeout', '300', '--first-timeout', '3000',
  BOT, faultyBot, BOT, BOT], { stdio: ['ignore', 'ignore', 'inherit'] });
const team = await parseReplayBytes(readFileSync(teamPath));

const model = await parseReplayBytes(readFileSync(replayPath));
const index = buildIndex(model);
check(index.kills.length > 0, `the match has kills (${index.kills.length})`);

// --- The I/O the replay carries is the bytes that went over the pipes.
const perObs = model.io.obsLines.length;
const sentObs = [], answers = [];
for (let s = 0; s < model.nSeats; s++) {
  const lines = readFileSync(join(OUT, 'rec', `seat${s}.in`), 'utf8').split('\n');
  let at = lines.findIndex((l) => l.startsWith('SPAWN')) + 1;
  const list = [];
  while (at + perObs <= lines.length && lines[at] !== '') {
    list.push(lines.slice(at, at + perObs).join('\n') + '\n');
    at += perObs;
  }
  sentObs.push(list);
  answers.push(readFileSync(join(OUT, 'rec', `seat${s}.out`), 'utf8').split('\n'));
}
let same = 0, differ = 0;
for (let s = 0; s < model.nSeats; s++)
  for (let t = 0; t < model.nFrames - 1; t++) {
    if (observationText(model, observationInts(model, t, s)) === sentObs[s][t]) same++;
    else differ++;
  }
check(differ === 0 && same === model.nSeats * (model.nFrames - 1), `every observation rebuilt from the replay equals the bytes sent (${same} of ${same + differ})`);

const srv = await serve([BUNDLE, OUT]);
const browser = await launch({ width: 1500, height: 900 });
const errors = [];
async function open(query, hash = '') {
  const page = await browser.newPage();
  page.setDefaultTimeout(15000);
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${srv.url}/index.html${query}${hash}`);
  return page;
}
const ready = (page) => page.waitForSelector('body[data-ready=true]', { timeout: 30000 });
// After an input, the next drawn frame.
const settle = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
async function key(page, k) {
  await page.keyboard.press(k);
  await settle(page);
}
const aliveCell = (page, s) => page.textContent(`#seats tr[data-seat="${s}"] td:nth-child(4)`);
const tickOf = async (page) => Number((await page.textContent('#tick')).match(/tick (\d+)/)[1]);
async function pixel(page, x, y) {
  return page.evaluate(([x, y]) => Array.from(document.getElementById('view').getContext('2d').getImageData(Math.round(x), Math.round(y), 1, 1).data), [x, y]);
}
const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
const near = (a, b) => a.slice(0, 3).every((v, i) => Math.abs(v - b[i]) <= 16);
const COLOURS = ['#E69F00', '#56B4E9', '#009E73', '#F0E442', '#0072B2', '#D55E00', '#CC79A7', '#E8E8E8'];
async function screenOf(page, wx, wy) {
  return page.evaluate(([x, y]) => window.__viewer.renderer.toScreen(x, y), [wx, wy]);
}
// Whether the fighter of seat s is drawn in its colour at world (x, y):
// most of five points around the centre must have that colour.
async function colourAt(page, s, wx, wy) {
  const [x, y] = await screenOf(page, wx, wy);
  let hits = 0;
  for (const [dx, dy] of [[0, 0], [2, 0], [-2, 0], [0, 2], [0, -2]]) if (near(await pixel(page, x + dx, y + dy), hex(COLOURS[s]))) hits++;
  return hits >= 3;
}
const bodyR = model.settings.BODY_R;
function alone(t, s, frameOf = () => t) {
  for (let o = 0; o < model.nSeats; o++) {
    if (o === s || !fighter(model, frameOf(o), o, F.alive)) continue;
    const d = Math.hypot(fighter(model, frameOf(o), o, F.x) - fighter(model, frameOf(s), s, F.x), fighter(model, frameOf(o), o, F.y) - fighter(model, frameOf(s), s, F.y));
    if (d < bodyR * 3.5) return false;
  }
  return true;
}

try {
  // --- Served page, ?replay=URL.
  const page = await open('?replay=match.json.gz');
  await ready(page);
  check((await page.textContent('header .title')).includes('alpha vs bravo'), 'the title names the seats');

  // Step to the first kill with the next-event key, as a user would: it
  // stops where the victim is drawn dead.
  const kill = index.kills[0];
  let guard = 0;
  while ((await tickOf(page)) < kill.tick && guard++ < 200) await key(page, ']');
  check((await tickOf(page)) === kill.tick, `] steps event by event to the first kill at tick ${kill.tick}`);
  check((await aliveCell(page, kill.victim)) === 'no', `at the stop seat ${kill.victim} is shown dead`);
  check((await page.textContent(`#seats tr[data-seat="${kill.killer}"] td:nth-child(3)`)) === String(fighter(model, kill.tick, kill.killer, F.kills)), `and seat ${kill.killer}'s kills counted`);
  await key(page, 'ArrowLeft');
  check((await tickOf(page)) === kill.tick - 1 && (await aliveCell(page, kill.victim)) === 'yes', '← steps back to the victim alive');
  await key(page, 'ArrowRight');
  check((await tickOf(page)) === kill.tick, '→ steps one tick forward');
  // The kill filter: from the start, one ] reaches the first kill.
  await section('the kill filter', async () => {
  await key(page, 'Home');
  await key(page, 'e');
  check((await page.inputValue('#jump')) === 'kills', 'e chooses what [ and ] jump to (kills)');
  await key(page, ']');
  check((await tickOf(page)) === kill.tick, `with the kill filter one ] goes from tick 0 to the first kill (${kill.tick})`);
  const second = index.kills.find((k) => k.tick > kill.tick);
  if (second) {
    await key(page, ']');
    check((await tickOf(page)) === second.tick, `and the next ] to the next kill (${second.tick})`);
  }
  await page.selectOption('#jump', 'events');
  });
  await settle(page);
  await page.evaluate((t) => window.__viewer.seek(t), kill.tick);
  await settle(page);

  // Fighter colours on the canvas where the fighters stand.
  let coloured = 0, checked = 0;
  for (let s = 0; s < model.nSeats; s++) {
    if (!fighter(model, kill.tick, s, F.alive) || !alone(kill.tick, s)) continue;
    checked++;
    if (await colourAt(page, s, fighter(model, kill.tick, s, F.x), fighter(model, kill.tick, s, F.y))) coloured++;
  }
  check(checked > 0 && coloured === checked, `fighters are drawn in their seat colours at their positions (${coloured} of ${checked})`);

  // Hotkeys.
  await page.keyboard.press('?');
  check(await page.isVisible('#help'), '? shows the hotkey help');
  const help = await page.textContent('#help');
  check(help.includes('Space k') && help.includes('0 … 7') && help.includes('Map legend') && help.includes('knife in flight'), 'the help names k, keys 0 to 7 and has the map legend');
  await page.screenshot({ path: join(OUT, 'viewer-help.png') });
  await page.keyboard.press('Escape');
  check(!(await page.isVisible('#help')), 'Esc closes it');
  await page.keyboard.press('+');
  check((await page.inputValue('#speed')) === '2', '+ doubles the speed');
  await page.keyboard.press('-');
  await page.keyboard.press('-');
  check((await page.inputValue('#speed')) === '0.5', '- halves it');
  await page.keyboard.press('=');
  await page.keyboard.press('+');
  await page.keyboard.press('+');
  await page.keyboard.press('+');
  const before = await tickOf(page);
  await page.keyboard.press(' ');
  await page.waitForTimeout(600);
  await page.keyboard.press(' ');
  const after = await tickOf(page);
  check(after > before, `space plays and pauses (tick ${before} to ${after})`);
  await page.waitForTimeout(200);
  check((await tickOf(page)) === after, 'paused stays paused');
  await page.click('#step-forward');
  await settle(page);
  check((await tickOf(page)) === after + 1 && (await page.evaluate(() => document.activeElement.tagName)) !== 'BUTTON',
    'the step button steps and gives the keys back');
  await key(page, 'ArrowLeft');
  await key(page, '[');
  check((await tickOf(page)) === jumpEvent(index, after, -1), '[ jumps to the previous event');

  // Point of view: a fighter that seat p could not see disappears in p's view.
  let pov = null;
  for (let t = 60; t < model.nFrames - 1 && !pov; t++)
    for (let p = 0; p < model.nSeats && !pov; p++) {
      const v = viewAt(model, t, p);
      for (let s = 0; s < model.nSeats && !pov; s++)
        if (!v[s].visible && fighter(model, t, s, F.alive) && fighter(model, t, p, F.alive) && alone(t, s)) pov = { t, p, s };
    }
  check(pov !== null, 'the match has a moment where a seat cannot see a fighter');
  if (pov) {
    await page.evaluate((t) => window.__viewer.seek(t), pov.t);
    await key(page, 'a');
    const [wx, wy] = [fighter(model, pov.t, pov.s, F.x), fighter(model, pov.t, pov.s, F.y)];
    check(await colourAt(page, pov.s, wx, wy), `all-seeing: seat ${pov.s} is drawn at tick ${pov.t}`);
    await page.click(`#pov button[data-pov="${pov.p}"]`);
    await settle(page);
    check(!(await colourAt(page, pov.s, wx, wy)), `seat ${pov.p}'s view: seat ${pov.s}, which it could not see, is not drawn`);
    check((await page.getAttribute(`#pov button[data-pov="${pov.p}"]`, 'class')) === 'on', 'the view button shows the seat chosen');
    check(page.url().includes(`pov=${pov.p}`), 'the address keeps the point of view');
    await page.screenshot({ path: join(OUT, 'viewer-pov.png') });
    await page.click('#pov button[data-pov="all"]');
  }
  // Delayed positions: a fighter seen by p is drawn where p was told it was.
  let late = null;
  for (let t = 60; t < model.nFrames - 1 && !late; t++)
    for (let p = 0; p < model.nSeats && !late; p++) {
      const v = viewAt(model, t, p);
      for (let s = 0; s < model.nSeats && !late; s++) {
        if (s === p || !v[s].visible || !fighter(model, v[s].frame, s, F.alive)) continue;
        const moved = Math.hypot(fighter(model, t, s, F.x) - fighter(model, v[s].frame, s, F.x), fighter(model, t, s, F.y) - fighter(model, v[s].frame, s, F.y));
        if (moved > 400 && alone(t, s, (o) => v[o].frame) && alone(t, s)) late = { t, p, s, frame: v[s].frame };
      }
    }
  if (late) {
    await page.evaluate((t) => window.__viewer.seek(t), late.t);
    await page.click(`#pov button[data-pov="${late.p}"]`);
    await settle(page);
    check(await colourAt(page, late.s, fighter(model, late.frame, late.s, F.x), fighter(model, late.frame, late.s, F.y)),
      `seat ${late.p}'s view at tick ${late.t}: seat ${late.s} is drawn at its position of tick ${late.frame}`);
    await page.click('#pov button[data-pov="all"]');
  } else {
    check(false, 'the match has a fighter that moved within the delay');
  }

  // I/O inspector: the selected seat's exchange at the tick, as sent.
  const ioTick = Math.min(kill.tick, model.nFrames - 2);
  const ioSeat = 2;
  await key(page, String(ioSeat));
  await page.evaluate((t) => window.__viewer.seek(t), ioTick);
  await settle(page);
  check((await page.textContent('#io pre.obs')) === sentObs[ioSeat][ioTick], `the I/O inspector shows seat ${ioSeat}'s observation of tick ${ioTick} exactly`);
  check((await page.textContent('#io pre.answer')) === answers[ioSeat][ioTick], `and its answer line "${answers[ioSeat][ioTick]}"`);
  check((await page.textContent('#io')).includes(' ms'), 'and its response time');
  check((await page.textContent('#record')).length > 0 && (await page.textContent('aside')).includes(`Fighter ${ioSeat}`), `key ${ioSeat} selects the seat labelled ${ioSeat}`);
  check(page.url().includes(`sel=${ioSeat}`), 'the address keeps the selected seat');
  // The observation and the action by field name, changes marked.
  await section('the I/O inspector by field', async () => {
  await page.click('#io details.obs-fields summary');
  await settle(page);
  const fieldsText = await page.textContent('#io table.fields.obs');
  check(fieldsText.includes(`fighter ${ioSeat}`) && fieldsText.includes('knives_in_hand'), 'the observation is shown by field name');
  check((await page.locator('#io table.fields.obs .changed').count()) > 0, 'with the values changed since the previous tick marked');
  check((await page.textContent('#io table.fields.action')).includes('move_x'), 'and the action by field name');
  // The phase is readable in full.
  const phaseCut = await page.evaluate(() => {
    const ks = [...document.querySelectorAll('#record .k')];
    const v = ks.find((k) => k.textContent === 'phase').nextElementSibling;
    return v.scrollWidth > v.clientWidth + 1;
  });
  check(!phaseCut, 'the phase value is not cut');
  });

  // The moment for the README: a few ticks after a kill in the middle of
  // the match, the killer selected.
  const mid = index.kills[Math.floor(index.kills.length / 2)];
  await key(page, String(mid.killer));
  await page.evaluate((t) => window.__viewer.seek(t), Math.min(mid.tick + 3, model.nFrames - 1));
  await page.waitForTimeout(300);
  await page.evaluate(() => { document.querySelector('aside').scrollTop = 0; });
  await page.screenshot({ path: join(OUT, 'viewer-mid-match.png') });
  await page.close();

  // --- Deep link restores the moment.
  const deep = await open('?replay=match.json.gz', '#t=123&follow=4&pov=4');
  await ready(deep);
  check((await tickOf(deep)) === 123, 'a deep link restores the tick');
  check((await deep.inputValue('#follow')) === '4', 'and the followed fighter');
  check((await deep.getAttribute('#pov button[data-pov="4"]', 'class')) === 'on', 'and the point of view');
  await deep.close();

  // --- The one-file page from disk: no server, no network.
  const disk = await browser.newPage();
  disk.on('pageerror', (e) => errors.push(e.message));
  const requests = [];
  disk.on('request', (r) => { if (!/^(file|blob|data):/.test(r.url())) requests.push(r.url()); });
  await disk.goto(pathToFileURL(htmlPath).href);
  await ready(disk);
  check((await disk.textContent('#seats')).includes('hotel'), 'the page from disk shows the replay');
  check((await disk.textContent('#io pre.obs')) === sentObs[0][0], 'with its I/O');
  await disk.evaluate((t) => window.__viewer.seek(t), Math.min(kill.tick + 4, model.nFrames - 1));
  await disk.waitForTimeout(150);
  await disk.screenshot({ path: join(OUT, 'viewer-html-file.png') });
  check(requests.length === 0, `the page from disk made no network requests (${requests.join(' ')})`);
  await disk.close();

  // --- Hostile names and standard error stay text, in the page and its title.
  const html = readFileSync(evilHtml, 'utf8');
  check((html.match(/<\/script/gi) || []).length === 2, 'the hostile HTML file has exactly its two script elements');
  check((html.match(/<\/title/gi) || []).length === 1, 'and one title element');
  const evil = await browser.newPage();
  evil.on('pageerror', (e) => errors.push(e.message));
  await evil.goto(pathToFileURL(evilHtml).href);
  await ready(evil);
  const seatsText = await evil.textContent('#seats');
  check(seatsText.includes(EVIL_NAME) && seatsText.includes(EVIL_TITLE), 'hostile seat names are shown as text');
  check((await evil.title()).includes(EVIL_TITLE), 'and in the title');
  await key(evil, '0');
  await evil.evaluate(() => window.__viewer.seek(0));
  await settle(evil);
  check(((await evil.textContent('#io pre.stderr')) || '').includes(EVIL_ERR), 'a bot\'s hostile standard error is shown as text');
  check(await evil.evaluate(() => window.__pwned === undefined && !document.querySelector('#seats img, aside script')), 'and nothing in them ran or became markup');
  await evil.close();

  // --- Crafted replays: a clear message, never a blank page.
  const text = gunzipSync(readFileSync(replayPath)).toString('utf8');
  writeFileSync(join(OUT, 'broken.json'), text.slice(0, 300));
  const lines = text.split('\n');
  writeFileSync(join(OUT, 'cut.json'), lines.slice(0, 101).join('\n') + '\n' + lines[101].slice(0, 50));
  writeFileSync(join(OUT, 'notreplay.json'), '{"format":"something else"}');
  for (const [file, want] of [['broken.json', /malformed/], ['notreplay.json', /not a replay/], ['missing.json', /HTTP 404/]]) {
    const p = await open(`?replay=${file}`);
    await p.waitForSelector('#message:not([hidden])', { timeout: 15000 });
    check(want.test(await p.textContent('#message')), `${file}: the page says why (${(await p.textContent('#message pre')).slice(0, 80)})`);
    if (file === 'broken.json') await p.screenshot({ path: join(OUT, 'viewer-error.png') });
    await p.close();
  }
  const cut = await open('?replay=cut.json');
  await ready(cut);
  check((await cut.textContent('header .warn')).includes('Truncated'), 'a truncated replay plays up to its last frame with a warning');
  check((await cut.textContent('#tick')).includes('/ 99'), 'and has the frames that were complete');
  await cut.close();


  // --- The outcome, the faults and the teams.
  await section('The outcome, the faults and the teams.', async () => {
    const p = await open('?replay=team.json.gz');
    await ready(p);
    const o = team.outcome.seats[1];
    check(o.crashed && o.malformed >= 2 && o.timeouts >= 1, `the faulty bot was caught by the arena (${o.malformed} malformed, ${o.timeouts} timeouts, crash: ${o.crashReason} at ${o.crashTick})`);
    check(/^team [01] wins|^draw|^not decided/.test(await p.textContent('#outcome')), `the header tells the result (${await p.textContent('#outcome')})`);
    const result = await p.textContent('#result');
    check(result.includes(`seat 1`) && result.includes('malformed') && result.includes(`crashed at tick ${o.crashTick}`), `the panel names the faulty seat's faults (${result.slice(0, 120)})`);
    // The faults on the timeline: the crash mark in red.
    const tl = await p.evaluate((t) => {
      const c = document.getElementById('timeline');
      const x = Math.round(window.__viewer.timeline.xOf(t) * (window.devicePixelRatio || 1));
      return Array.from(c.getContext('2d').getImageData(x, Math.round(c.height / 2), 1, 1).data);
    }, o.crashTick);
    check(near(tl, [255, 77, 77]), `the crash is marked on the timeline (${tl})`);
    await key(p, 'End');
    check(await p.isVisible('#banner') && (await p.textContent('#banner')).includes('crashed'), 'at the last tick a banner shows the result and the faults');
    check((await p.textContent('#seats tr[data-seat="1"] td.faults')).includes('crashed'), 'the seat table marks the crash');
    check((await p.locator('#seats tr.team-row').count()) === 2 && (await p.textContent('#seats thead')).includes('team'), 'team mode: a team column and the seats grouped by team');
    // [ ] through the selected seat's faults.
    await key(p, '1');
    await p.selectOption('#jump', 'faults');
    await key(p, 'Home');
    await key(p, ']');
    const firstFault = buildIndex(team).faults[1][0];
    check((await tickOf(p)) === firstFault, `] with the faults filter goes to seat 1's first fault (${firstFault})`);
    // The response chart: log scale, missed answers marked.
    await p.waitForFunction(() => window.__viewer.charts, null, { timeout: 10000 });
    const chart = await p.evaluate(() => {
      const u = window.__viewer.charts.charts.find((c) => c.kavroTitle.startsWith('Response'));
      return { distr: u.scales.y.distr, labels: u.series.map((s) => s.label), missed: u.data[u.data.length - 1].filter((v) => v !== null).length };
    });
    check(chart.distr === 3 && chart.labels.includes('missed') && chart.missed >= 3, `the response chart is on a log scale with the missed answers marked (${chart.missed})`);
    await p.screenshot({ path: join(OUT, 'viewer-faults.png') });
    await p.close();
  });

  // --- A point of view is told of a death DELAY ticks late, and only what it saw.
  await section('A point of view is told of a death DELAY ticks late, and only what it saw.', async () => {
    const D = model.settings.DELAY;
    let found = null;
    for (const k of index.kills)
      for (let p = 0; p < model.nSeats && !found; p++)
        if (p !== k.victim && p !== k.killer && fighter(model, k.tick + D, p, F.alive) && seenIn(model, k.tick - 1, k.victim, p)) found = { k, p };
    check(found !== null, 'the match has a kill that another seat saw');
    if (found) {
      const { k, p } = found;
      const pg = await open('?replay=match.json.gz', `#t=${k.tick}&pov=${p}`);
      await ready(pg);
      check((await aliveCell(pg, k.victim)) === 'yes', `seat ${p}'s view at tick ${k.tick}: seat ${k.victim}, killed at that tick, is still alive as told`);
      await pg.evaluate((t) => window.__viewer.seek(t), k.tick + D);
      await settle(pg);
      check((await aliveCell(pg, k.victim)) === 'no', `and dead from tick ${k.tick + D}, when it was told`);
      check((await pg.textContent('#seats-note')).includes(`as seat ${p} was told`), 'the seat table says whose knowledge it shows');
      await pg.close();
    }
    // A fighter the view does not see: its figures are unknown.
    if (pov) {
      const pg = await open('?replay=match.json.gz', `#t=${pov.t}&pov=${pov.p}`);
      await ready(pg);
      check((await pg.textContent(`#seats tr[data-seat="${pov.s}"] td.score`)) === '?', `seat ${pov.p}'s view: the unseen seat ${pov.s}'s score is unknown`);
      await pg.close();
    }
  });

  // --- Two opens: the later wins and the address follows it.
  await section('Two opens: the later wins and the address follows it.', async () => {
    const p = await open('?replay=slow/match.json.gz', '#t=300&pov=2');
    await p.waitForSelector('#loading:not([hidden])');
    await p.setInputFiles('header input[type=file]', teamPath);
    await p.waitForFunction(() => window.__viewer.model && window.__viewer.model.nSeats === 4, null, { timeout: 15000 });
    await p.waitForTimeout(5000);
    check((await p.evaluate(() => window.__viewer.model.nSeats)) === 4, 'a slow replay opened first does not replace one picked after it');
    check(!p.url().includes('replay=') && (await tickOf(p)) === 0 && !p.url().includes('pov='), `a picked file starts at tick 0 and the address no longer names the other replay (${p.url()})`);
    await p.close();
    const q = await open('?replay=match.json.gz', '#t=300&pov=2');
    await ready(q);
    await q.setInputFiles('header input[type=file]', teamPath);
    await q.waitForFunction(() => window.__viewer.model.nSeats === 4, null, { timeout: 15000 });
    await settle(q);
    check(!q.url().includes('match.json.gz') && (await tickOf(q)) === 0, 'opening another replay drops the old moment and address');
    // Cancel a slow open: the replay shown stays.
    await q.goto(`${srv.url}/index.html?replay=slow/match.json.gz`);
    await q.waitForSelector('#loading:not([hidden])');
    await q.click('#cancel-load');
    check(await q.isVisible('#start') && !(await q.isVisible('#loading')), 'a slow open can be cancelled (the start screen comes back)');
    await q.waitForTimeout(4000);
    check((await q.evaluate(() => window.__viewer.model)) === null, 'and the cancelled replay never shows');
    await q.close();
  });

  // --- Layout with long names, on resize and on a phone.
  await section('Layout with long names, on resize and on a phone.', async () => {
    const lines = text.split('\n');
    const renamed = (len) => {
      const head = JSON.parse(lines[0].slice(0, -',"frames":['.length) + '}');
      head.seats.forEach((x, i) => { x.name = `${'abcdefgh'[i]}`.repeat(len); });
      return [JSON.stringify(head).slice(0, -1) + ',"frames":[', ...lines.slice(1)].join('\n');
    };
    writeFileSync(join(OUT, 'long24.json'), renamed(24));
    writeFileSync(join(OUT, 'long75.json'), renamed(75));
    for (const len of [24, 75]) {
      const p = await open(`?replay=long${len}.json`);
      await ready(p);
      const m = await p.evaluate(() => ({ page: document.documentElement.scrollWidth, aside: document.querySelector('aside').getBoundingClientRect().right,
        play: document.getElementById('fit').getBoundingClientRect().right, canvas: document.getElementById('view').clientWidth }));
      check(m.page <= 1500 && m.aside <= 1500 && m.play <= 1500 && m.canvas >= 600, `${len}-character names: the page fits 1500 px (${JSON.stringify(m)})`);
      if (len === 24) await p.screenshot({ path: join(OUT, 'viewer-long-names.png') });
      await p.close();
    }
    const p = await open('?replay=match.json.gz');
    await ready(p);
    await p.setViewportSize({ width: 1000, height: 640 });
    await p.waitForTimeout(300);
    const fits = await p.evaluate(() => {
      const v = window.__viewer, m = v.model, c = document.getElementById('view');
      const [x0, y0] = v.renderer.toScreen(0, 0), [x1, y1] = v.renderer.toScreen(m.map.width * m.map.cell, m.map.height * m.map.cell);
      return x0 >= -1 && y0 >= -1 && x1 <= c.clientWidth + 1 && y1 <= c.clientHeight + 1 && (x1 - x0 > c.clientWidth * 0.9 || y1 - y0 > c.clientHeight * 0.9);
    });
    check(fits, 'after a resize the whole map is refitted');
    await p.close();
    const phone = await browser.newPage();
    phone.on('pageerror', (e) => errors.push(e.message));
    await phone.setViewportSize({ width: 390, height: 800 });
    await phone.goto(`${srv.url}/index.html?replay=long24.json`);
    await ready(phone);
    const wide = await phone.evaluate(() => document.documentElement.scrollWidth);
    await phone.locator('#seats').scrollIntoViewIfNeeded();
    const box = await phone.locator('aside').boundingBox();
    check(wide <= 390 && box && box.x >= 0 && box.x + box.width <= 391 && (await phone.isVisible('#seats')), `at 390 px the side panel is reachable (page ${wide} px wide)`);
    await phone.screenshot({ path: join(OUT, 'viewer-phone.png'), fullPage: true });
    await phone.close();
  });

  // --- The response chart with the time limit recorded.
  await section('The response chart with the time limit recorded.', async () => {
    const lines = text.split('\n');
    const head = JSON.parse(lines[0].slice(0, -',"frames":['.length) + '}');
    head.limits = { answer_ms: 2000, first_answer_ms: 2000 };
    writeFileSync(join(OUT, 'limits.json.gz'), gzipSync([JSON.stringify(head).slice(0, -1) + ',"frames":[', ...lines.slice(1)].join('\n')));
    const p = await open('?replay=limits.json.gz');
    await ready(p);
    await p.waitForFunction(() => window.__viewer.charts, null, { timeout: 10000 });
    const c = await p.evaluate(() => {
      const u = window.__viewer.charts.charts.find((x) => x.kavroTitle.startsWith('Response'));
      const vals = u.data.slice(1, 1 + window.__viewer.model.nSeats).flat().filter((v) => v !== null).sort((a, b) => a - b);
      const median = vals[Math.floor(vals.length / 2)];
      const bottom = u.bbox.top + u.bbox.height;
      return { limit: u.series.some((s) => s.label === 'limit'), rise: (bottom - u.valToPos(median, 'y', true)) / u.bbox.height, title: u.kavroTitle };
    });
    check(c.limit && c.title.includes('limit 2000 ms'), 'the response chart draws the time limit');
    check(c.rise > 0.05, `a typical answer stands clear of the axis (at ${(100 * c.rise).toFixed(0)}% of the height)`);
    await p.locator('#charts').scrollIntoViewIfNeeded();
    await p.screenshot({ path: join(OUT, 'viewer-chart.png') });
    await p.close();
  });

  // --- A click on a kill mark of a 10,000-tick timeline lands on the kill.
  await section('A click on a kill mark of a 10,000-tick timeline lands on the kill.', async () => {
    const lines = text.split('\n');
    const head = JSON.parse(lines[0].slice(0, -',"frames":['.length) + '}');
    delete head.io;
    const frames = lines.slice(1).filter((l) => l.startsWith('{')).map((l) => JSON.parse(l.replace(/,$/, '')));
    const out = [JSON.stringify(head).slice(0, -1) + ',"frames":['];
    for (let t = 0; t < 10000; t++) {
      const f = frames[t % frames.length];
      out.push(JSON.stringify({ ...f, tick: t, io: undefined }) + ',');
    }
    out.push(lines.find((l) => l.startsWith(']')));
    writeFileSync(join(OUT, 'long.json.gz'), gzipSync(out.join('\n')));
    const p = await open('?replay=long.json.gz');
    await ready(p);
    const kills = await p.evaluate(() => window.__viewer.index.kills.map((k) => k.tick));
    const target = kills[Math.floor(kills.length / 2)];
    const box = await p.locator('#timeline').boundingBox();
    const x = await p.evaluate((t) => window.__viewer.timeline.xOf(t), target);
    // A press up to two pixels beside the mark, as a hand does.
    await p.mouse.click(box.x + x + 2, box.y + box.height / 2);
    await settle(p);
    check((await tickOf(p)) === target, `a click by a kill mark lands on the kill (tick ${await tickOf(p)}, kill ${target})`);
    await p.close();
  });

  // --- Hostile files: one clear message each.
  await section('Hostile files: one clear message each.', async () => {
    const lines = text.split('\n');
    const head = JSON.parse(lines[0].slice(0, -',"frames":['.length) + '}');
    head.map.cell = 0;
    writeFileSync(join(OUT, 'cell0.json'), [JSON.stringify(head).slice(0, -1) + ',"frames":[', ...lines.slice(1)].join('\n'));
    writeFileSync(join(OUT, 'bomb.json.gz'), gzipSync(Buffer.concat([Buffer.from(lines[0] + '\n'), Buffer.alloc(80 * 2 ** 20, 0x20)]), { level: 9 }));
    for (const [file, want] of [['cell0.json', /cell size 0/], ['bomb.json.gz', /a line longer than 64 MB/]]) {
      const p = await open(`?replay=${file}`);
      await p.waitForSelector('#message:not([hidden])', { timeout: 30000 });
      check(want.test(await p.textContent('#message')), `${file}: the page says why (${(await p.textContent('#message pre')).slice(0, 90)})`);
      await p.close();
    }
  });

  check(errors.length === 0, `no script errors in the pages (${errors.join('; ')})`);
} finally {
  await browser.close();
  await srv.close();
}
checks.finish(OUT);
