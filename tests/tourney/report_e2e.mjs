// Opens a tournament report in headless Chromium as a person would and
// checks what is on the page; saves a screenshot to look at.
//   node report_e2e.mjs VIEWER_DIR REPORT.html SCREENSHOT.png
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [viewerDir, htmlPath, shotPath] = process.argv.slice(2);
const require = createRequire(join(resolve(viewerDir), 'package.json'));
const { chromium } = require('playwright-core');

const fail = (msg) => { console.error(`report e2e: ${msg}`); process.exitCode = 1; };
const profile = mkdtempSync(join(tmpdir(), 'report-e2e-'));
// A fresh profile directory (playwright passes it as --user-data-dir).
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  viewport: { width: 1400, height: 1000 },
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('dialog', (d) => { problems.push(`dialog: ${d.message()}`); d.dismiss(); });
  await page.goto(pathToFileURL(resolve(htmlPath)).href);
  await page.waitForFunction(() => document.body.dataset.ready, null, { timeout: 15000 });
  const ready = await page.evaluate(() => document.body.dataset.ready);
  if (ready !== '1') fail(`the page did not draw: ${await page.evaluate(() => document.body.innerText)}`);

  const facts = await page.evaluate(() => ({
    text: document.body.innerText,
    headings: [...document.querySelectorAll('h2')].map((h) => h.textContent),
    canvases: document.querySelectorAll('.chart canvas').length,
    links: [...document.querySelectorAll('a')].map((a) => a.getAttribute('href')),
    injected: document.querySelectorAll('img, b').length,
    standings: document.querySelectorAll('h2 + table tbody tr').length,
  }));
  for (const h of ['Standings', 'Over the matches', 'Score per map', 'Score per seat', 'Matches'])
    if (!facts.headings.includes(h)) fail(`no "${h}" section`);
  if (facts.canvases < 2) fail(`expected the Elo and LLR charts, found ${facts.canvases} canvases`);
  if (!/Elo [+-]?\d/.test(facts.text)) fail('no Elo figure on the page');
  if (!/LLR -?\d/.test(facts.text)) fail('no LLR on the page');
  if (!facts.links.length || facts.links.some((l) => /^[a-z]+:/i.test(l) || !l.endsWith('.json')))
    fail(`replay links: ${JSON.stringify(facts.links)}`);
  // A bot named with markup shows as text and adds no elements.
  if (!facts.text.includes('<b>bold</b>')) fail('the bot named with markup is not shown as text');
  if (facts.injected) fail('markup from a bot name became elements');
  if (problems.length) fail(`console: ${problems.join('; ')}`);
  await page.screenshot({ path: shotPath, fullPage: true });
  console.log(`report e2e: ${facts.canvases} charts, ${facts.links.length} replay links; screenshot ${shotPath}`);
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
