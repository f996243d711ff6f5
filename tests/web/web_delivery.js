// The program in a real browser: the web launcher starts its Xpra server
// with the program in web mode, headless Chromium opens the HTML5 client,
// the web login appears and logs in with the environment ID of the command
// line, and a produced file arrives as a download under the typed name. The
// server is given a password: a browser without it is sent to the connect page.
// A key held down longer than a keyboard's repeat delay arrives once. At the
// end Xpra's server is killed, as an X error of its own ends it, and the
// launcher must end the program and the display by itself.
//
// Usage: node web_delivery.js <program>  (NODE_PATH names playwright-core's
// folder). The session runs in a process group of its own; every process the
// test starts carries a mark in its environment, and after every run, however
// it ends, no process with that mark may be left (any found is killed, and the
// run fails).
'use strict';

const { chromium } = require('playwright-core');
const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const http = require('http');

const program = process.argv[2];
const LIMIT_MS = 90000;
const SALT = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const PASSWORD = 'Acesso2026';
// The server's own password: with one set, the browser must give it.
const WEB_PASSWORD = 'Portao 7';
const TYPED_NAME = 'Relatorio Mensal.pdf';
// What the program's output writes.
const PRODUCED = Buffer.concat([Buffer.from('%PDF-1.4\n% TALVENOR web\n'), Buffer.from([1, 2, 0xff, 0xfe]),
                                Buffer.from('\n%%EOF\n')]);

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'talvenor-webtest-'));
const home = path.join(work, 'home');
// Inherited by everything started from here: the launcher, Xpra, its display,
// the program and the browser.
const MARK = 'TALVENOR_WEBTEST_RUN=' + path.basename(work);
process.env.TALVENOR_WEBTEST_RUN = path.basename(work);
let launcher = null;
let browser = null;
let page = null;

function log(text) { process.stdout.write(text + '\n'); }

// The processes that carry this run's mark, but this one.
function marked() {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      const environ = fs.readFileSync(`/proc/${entry}/environ`).toString().split('\0');
      if (!environ.includes(MARK)) continue;
      const state = fs.readFileSync(`/proc/${entry}/stat`).toString().replace(/^.*\) /s, '')[0];
      if (state === 'Z') continue;
      const command = fs.readFileSync(`/proc/${entry}/cmdline`).toString().split('\0').join(' ').trim();
      found.push(`${entry} ${command.slice(0, 120)}`);
    } catch (e) {
      // Gone meanwhile, or not ours to read.
    }
  }
  return found;
}

function launcherEnded(ms) {
  if (launcher.exitCode !== null || launcher.signalCode !== null) return Promise.resolve(true);
  return Promise.race([new Promise(r => launcher.once('exit', () => r(true))),
                       new Promise(r => setTimeout(() => r(false), ms))]);
}

// Returns what was left running after everything was stopped.
async function cleanUp() {
  if (browser) await browser.close().catch(() => {});
  if (launcher && launcher.exitCode === null && launcher.signalCode === null) {
    // The launcher alone: it ends what its server started.
    try { process.kill(launcher.pid, 'SIGTERM'); } catch (e) {}
    if (!await launcherEnded(20000)) try { process.kill(-launcher.pid, 'SIGKILL'); } catch (e) {}
  }
  // The browser's helpers may take a moment after it closed.
  let left = marked();
  for (let i = 0; i < 50 && left.length; ++i) {
    await new Promise(r => setTimeout(r, 100));
    left = marked();
  }
  for (const entry of left) try { process.kill(Number(entry.split(' ')[0]), 'SIGKILL'); } catch (e) {}
  fs.rmSync(work, { recursive: true, force: true });
  return left;
}

// Xpra's server: the launcher's child whose command is Xpra's.
function serverPid() {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`).toString().replace(/^.*\) /s, '').split(' ');
      const command = fs.readFileSync(`/proc/${entry}/cmdline`).toString();
      if (Number(stat[1]) === launcher.pid && /xpra/.test(command)) return Number(entry);
    } catch (e) {}
  }
  return 0;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForHttp(port, untilMs) {
  while (Date.now() < untilMs) {
    if (launcher.exitCode !== null) throw new Error('the launcher ended with ' + launcher.exitCode);
    const up = await new Promise(resolve => {
      http.get({ host: '127.0.0.1', port, path: '/' }, res => { res.resume(); resolve(res.statusCode === 200); })
        .on('error', () => resolve(false));
    });
    if (up) return;
    await new Promise(r => setTimeout(r, 250));
  }
  throw new Error('the HTML5 client never answered on port ' + port);
}

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// Share of the window's pixels that differ from the program's own picture of
// it; both are the same size when the browser shows the whole window.
async function differenceFromGrab(page, title, grabPng) {
  const dataUrl = 'data:image/png;base64,' + grabPng.toString('base64');
  return page.evaluate(async ({ title, dataUrl }) => {
    const head = [...document.querySelectorAll('.windowtitle')].find(e => e.textContent.startsWith(title));
    const canvas = head.closest('.window').querySelector('canvas');
    const image = new Image();
    image.src = dataUrl;
    await image.decode();
    if (image.width !== canvas.width || image.height !== canvas.height)
      return { size: [canvas.width, canvas.height, image.width, image.height] };
    const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const scratch = document.createElement('canvas');
    scratch.width = image.width;
    scratch.height = image.height;
    const ctx = scratch.getContext('2d');
    ctx.drawImage(image, 0, 0);
    const own = ctx.getImageData(0, 0, image.width, image.height).data;
    let differing = 0;
    for (let i = 0; i < own.length; i += 4) {
      const d = Math.abs(own[i] - shown[i]) + Math.abs(own[i + 1] - shown[i + 1]) + Math.abs(own[i + 2] - shown[i + 2]);
      if (d > 60) ++differing;
    }
    return { share: differing / (own.length / 4) };
  }, { title, dataUrl });
}

// Window titles carry the application's name after the window's own.
async function waitForWindow(page, title, untilMs) {
  await page.waitForFunction(t => [...document.querySelectorAll('.windowtitle')].some(e => e.textContent.startsWith(t)),
                             title, { timeout: Math.max(1000, untilMs - Date.now()) });
}

function filesUnder(folder) {
  if (!fs.existsSync(folder)) return [];
  return fs.readdirSync(folder, { withFileTypes: true })
    .flatMap(e => e.isDirectory() ? filesUnder(path.join(folder, e.name)) : [path.join(folder, e.name)]);
}

async function main() {
  const deadline = Date.now() + LIMIT_MS;
  fs.mkdirSync(home);
  // A known first password for ADMIN, one the password rule lets in.
  fs.writeFileSync(path.join(home, 'talvenor.conf'),
                   `[Instalacao]\nPasswordSalt=${SALT}\nAdminInitialPassword=${PASSWORD}\nWebPassword=${WEB_PASSWORD}\n`, { mode: 0o600 });
  const grab = path.join(work, 'login.png');
  const port = await freePort();
  const env = { ...process.env, TALVENOR_WEB_GRAB: grab, ASAN_OPTIONS: 'detect_leaks=0' };
  // The program draws on the server's display, not offscreen.
  delete env.QT_QPA_PLATFORM;
  launcher = spawn(program, ['--home', home, '--web', '--port', String(port), path.join(home, 'dados'), 'TALVENOR'],
                   { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let launcherLog = '';
  launcher.stdout.on('data', d => { launcherLog += d; });
  launcher.stderr.on('data', d => { launcherLog += d; });
  try {
    await waitForHttp(port, deadline);

    const profile = path.join(work, 'profile');
    browser = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium', headless: true, acceptDownloads: true,
      viewport: { width: 1024, height: 768 },
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync'],
    });
    page = browser.pages()[0] || await browser.newPage();
    const client = `http://127.0.0.1:${port}/index.html?sound=false&floating_menu=false&encoding=png`;
    await page.goto(client);
    await page.waitForURL(/connect\.html/, { timeout: Math.max(1000, deadline - Date.now()) });
    log('without the password the browser is sent to the connect page');
    await page.goto(client + '&password=' + encodeURIComponent(WEB_PASSWORD));

    const loginTitle = 'TALVENOR - Versão 8.0002';
    await waitForWindow(page, loginTitle, deadline);
    // The server shows the program's windows and nothing else.
    const titles = await page.evaluate(() => [...document.querySelectorAll('.windowtitle')].map(e => e.textContent));
    check(titles.every(t => t.endsWith('TALVENOR')), 'windows besides the program\'s: ' + JSON.stringify(titles));
    while (!fs.existsSync(grab) && Date.now() < deadline) await new Promise(r => setTimeout(r, 200));
    // Let the first frames arrive before the picture is taken.
    await page.waitForTimeout(1500);
    await page.screenshot({ path: path.join(process.cwd(), 'web_login.png') });
    const diff = await differenceFromGrab(page, loginTitle, fs.readFileSync(grab));
    check(diff.share !== undefined, 'the login window is shown at another size: ' + JSON.stringify(diff.size));
    check(diff.share < 0.02, `the browser shows another login window (${(diff.share * 100).toFixed(1)}% differs)`);
    log(`web login shown; ${(diff.share * 100).toFixed(2)}% of its pixels differ from the program's own picture`);

    // The ID is read-only and skipped, so the login has the focus. The last
    // letter is held for longer than any keyboard's repeat delay, as a slow
    // round trip holds it: it must arrive once, or the login is refused.
    await page.keyboard.type('ADMI', { delay: 30 });
    await page.keyboard.down('N');
    await page.waitForTimeout(1500);
    await page.keyboard.up('N');
    await page.keyboard.press('Tab');
    await page.keyboard.type(PASSWORD, { delay: 30 });
    await page.keyboard.press('Enter');

    await waitForWindow(page, 'Nome do Arquivo', deadline);
    log('logged in; the output asks for the file name');
    await page.waitForTimeout(500);
    const download = page.waitForEvent('download', { timeout: Math.max(1000, deadline - Date.now()) });
    // The proposed name is selected: typing replaces it.
    await page.keyboard.press('Control+A');
    await page.keyboard.type(TYPED_NAME, { delay: 30 });
    await page.keyboard.press('Enter');
    const file = await download;
    check(file.suggestedFilename() === TYPED_NAME, 'the download is named ' + file.suggestedFilename());
    const saved = path.join(work, 'download');
    await file.saveAs(saved);
    const got = fs.readFileSync(saved);
    check(got.equals(PRODUCED), 'the downloaded bytes differ from the produced ones: ' + got.toString('hex'));
    log('the produced file arrived as "' + TYPED_NAME + '" with its bytes');

    // Nothing of the hand-over stays in the session's folder.
    let left = filesUnder(path.join(home, 'web'));
    for (let i = 0; i < 20 && left.length; ++i) {
      await new Promise(r => setTimeout(r, 250));
      left = filesUnder(path.join(home, 'web'));
    }
    check(left.length === 0, 'files left behind: ' + left.join(', '));

    // Xpra's server ends as an X error ends it, without a word to anyone.
    const server = serverPid();
    check(server > 0, 'Xpra\'s server is not the launcher\'s child');
    process.kill(server, 'SIGKILL');
    check(await launcherEnded(30000), 'the launcher outlived its server');
    const running = marked().filter(e => !/chrom/i.test(e));
    check(running.length === 0, 'left running after the server ended: ' + running.join('; '));
    log('the server ended; the launcher ended the program and its display');
  } catch (e) {
    if (page) await page.screenshot({ path: path.join(process.cwd(), 'web_failure.png') }).catch(() => {});
    process.stderr.write(launcherLog.split('\n').slice(-60).join('\n') + '\n');
    throw e;
  }
}

const guard = setTimeout(() => {
  process.stderr.write('FAIL: took longer than ' + LIMIT_MS / 1000 + ' s\n');
  cleanUp().finally(() => process.exit(1));
}, LIMIT_MS + 10000);

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => { cleanUp().finally(() => process.exit(1)); });
}

main().then(async () => {
  clearTimeout(guard);
  const left = await cleanUp();
  if (left.length) {
    process.stderr.write('FAIL: left running: ' + left.join('; ') + '\n');
    process.exit(1);
  }
  log('PASS');
  process.exit(0);
}, async e => {
  clearTimeout(guard);
  process.stderr.write('FAIL: ' + (e && e.stack || e) + '\n');
  const left = await cleanUp();
  if (left.length) process.stderr.write('left running: ' + left.join('; ') + '\n');
  process.exit(1);
});
