// How close `tervane text` comes to a real browser.
//
//   node compare.mjs [options] PATH...
//
// PATH is an HTML file or a folder (searched for *.html, *.htm, *.xhtml). For each page:
//   browser  Chromium, in a fresh about:blank page, runs
//            `document.body.innerHTML = html; document.body.innerText`, where html is the file
//            decoded as a browser decodes a page that came without headers: a byte-order mark;
//            else the first <meta> charset within the first 8192 bytes whose label the browser
//            knows; else UTF-8 when the bytes are valid UTF-8; else GB18030 (GBK).
//   ours     `tervane text FILE` (the newline it adds after each file taken off).
// and compares them:
//   exact     the two texts are equal;
//   spaces    equal once each run of white space (space, tab, CR, LF, FF) is one space and the
//             ends are trimmed;
//   keywords  about 20 words, CJK bigrams and two-word phrases sampled from each text, plus a
//             few strings of the page's source that the browser does not show: in how many
//             cases "the keyword is on the page" (a case-sensitive substring test, as the
//             program searches) comes out the same for both texts.
// Prints a line for each page whose keyword figure is below 100 %, then the totals. Writes
// OUT/results.json (every page's figures), OUT/summary.txt, and for the 20 worst pages
// OUT/diffs/NN-NAME.{diff,browser.txt,ours.txt}.
//
// Options:
//   --tervane PATH   the tervane binary (default: build-fid/tervane beside this folder's repo)
//   --out DIR        where the results go (default: /tmp/fid/out)
//   --label NAME     the name of this set in the summary (default: the first PATH)
//   --jobs N         pages at once (default: 2)
//   --limit N        at most N pages, taken evenly over the sorted list
//   --keep-texts     also write both texts of every page that is not exactly equal to OUT/texts/
//   --show-texts     print both texts (as JSON strings, cut at 400 characters) of every page
//                    that is not exactly equal: for the small pages of probes/
//   --modules DIR    the folder holding node_modules/playwright-core (default: /tmp/fid)
//
// The browser never loads anything: every request a page makes is aborted, its proxy is a
// closed port on 127.0.0.1 and its host names resolve to nothing.
import { execFile, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

// ---------------------------------------------------------------------------------------------
// Options

function parseArgs(argv) {
    const o = {
        tervane: path.resolve(here, '../../build-fid/tervane'),
        out: '/tmp/fid/out',
        label: '',
        jobs: 2,
        limit: 0,
        keepTexts: false,
        showTexts: false,
        modules: process.env.FID_MODULES || '/tmp/fid',
        paths: [],
    };
    for (let i = 0; i < argv.length; ++i) {
        const a = argv[i];
        const value = () => {
            if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
            return argv[++i];
        };
        if (a === '--tervane') o.tervane = path.resolve(value());
        else if (a === '--out') o.out = path.resolve(value());
        else if (a === '--label') o.label = value();
        else if (a === '--jobs') o.jobs = Math.max(1, parseInt(value(), 10) || 1);
        else if (a === '--limit') o.limit = Math.max(0, parseInt(value(), 10) || 0);
        else if (a === '--keep-texts') o.keepTexts = true;
        else if (a === '--show-texts') o.showTexts = true;
        else if (a === '--modules') o.modules = path.resolve(value());
        else if (a === '-h' || a === '--help') {
            const head = fs.readFileSync(fileURLToPath(import.meta.url), 'utf8').split('\nimport ')[0];
            process.stdout.write(head.replace(/^\/\/ ?/gm, '') + '\n');
            process.exit(0);
        } else if (a.startsWith('--')) throw new Error(`unknown option ${a}`);
        else o.paths.push(path.resolve(a));
    }
    if (!o.paths.length) throw new Error('no page or folder given (try --help)');
    if (!o.label) o.label = o.paths[0];
    return o;
}

function findPages(paths) {
    const found = [];
    const walk = (p) => {
        const st = fs.statSync(p);
        if (st.isDirectory()) {
            for (const name of fs.readdirSync(p)) walk(path.join(p, name));
        } else if (st.isFile() && /\.(html?|xhtml)$/i.test(p)) {
            found.push(p);
        }
    };
    for (const p of paths) {
        if (fs.statSync(p).isFile()) found.push(p);
        else walk(p);
    }
    return [...new Set(found)].sort();
}

// ---------------------------------------------------------------------------------------------
// Decoding. The browser side decodes in the page with the browser's own TextDecoder; here are
// only the byte-level steps: the byte-order mark and the <meta> labels, found the way
// engine/page_decode.cpp finds them, and the encoding tervane picks, to report when they differ.

const META_SCAN_BYTES = 8192;

function asciiLower(s) {
    return s.replace(/[A-Z]+/g, (m) => m.toLowerCase());
}

function bomEncoding(bytes) {
    if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return 'utf-8';
    if (bytes[0] === 0xfe && bytes[1] === 0xff) return 'utf-16be';
    if (bytes[0] === 0xff && bytes[1] === 0xfe) return 'utf-16le';
    return '';
}

// The value after "charset=" in a content attribute or tag, without quotes.
function charsetParameter(lower) {
    let at = lower.indexOf('charset');
    while (at >= 0) {
        let i = at + 7;
        while (i < lower.length && (lower[i] === ' ' || lower[i] === '\t')) ++i;
        if (i < lower.length && lower[i] === '=') {
            ++i;
            while (i < lower.length && (lower[i] === ' ' || lower[i] === '\t')) ++i;
            let quote = '';
            if (i < lower.length && (lower[i] === '"' || lower[i] === "'")) quote = lower[i++];
            let end = i;
            while (end < lower.length) {
                const c = lower[end];
                if (quote ? c === quote : ' \t;"\'>/'.includes(c)) break;
                ++end;
            }
            return lower.slice(i, end);
        }
        at = lower.indexOf('charset', at + 7);
    }
    return '';
}

// Every non-empty charset label of a <meta> tag within the first 8192 bytes, in order.
function metaLabels(bytes) {
    const head = asciiLower(Buffer.from(bytes.subarray(0, META_SCAN_BYTES)).toString('latin1'));
    const labels = [];
    let at = head.indexOf('<meta');
    while (at >= 0) {
        const end = head.indexOf('>', at);
        const label = charsetParameter(end < 0 ? head.slice(at) : head.slice(at, end));
        if (label) labels.push(label);
        if (end < 0) break;
        at = head.indexOf('<meta', end);
    }
    return labels;
}

function validUtf8(bytes) {
    try {
        new TextDecoder('utf-8', { fatal: true }).decode(bytes);
        return true;
    } catch {
        return false;
    }
}

// The encoding `tervane text` picks (DecodePage without a Content-Type), with WHATWG names.
function tervaneEncoding(bytes, labels) {
    const bom = bomEncoding(bytes);
    if (bom) return bom;
    const groups = [
        ['utf-8', ['utf-8', 'utf8', 'unicode-1-1-utf-8', 'unicode11utf8', 'unicode20utf8', 'x-unicode20utf8']],
        ['gb18030', ['gbk', 'gb2312', 'gb_2312', 'gb_2312-80', 'chinese', 'csgb2312', 'csiso58gb231280',
            'iso-ir-58', 'x-gbk', 'gb18030', 'hz-gb-2312']],
        ['big5', ['big5', 'big5-hkscs', 'cn-big5', 'csbig5', 'x-x-big5']],
        ['windows-1252', ['ascii', 'us-ascii', 'ansi_x3.4-1968', 'iso-8859-1', 'iso8859-1', 'iso_8859-1',
            'latin1', 'l1', 'cp1252', 'windows-1252', 'x-cp1252', 'cp819', 'ibm819']],
        ['utf-16le', ['utf-16', 'utf-16le', 'unicode', 'ucs-2', 'csunicode', 'iso-10646-ucs-2']],
    ];
    for (let label of labels) {
        label = label.trim();
        for (const [enc, names] of groups) {
            if (names.includes(label)) return enc.startsWith('utf-16') ? 'utf-8' : enc;
        }
        if (label === 'utf-16be') return 'utf-8';
        if (label === 'replacement' || label === 'x-user-defined') continue;
        // tervane asks ICU, which knows more labels than the browser; Node's TextDecoder
        // stands in for it here.
        try {
            return new TextDecoder(label).encoding;
        } catch {
            /* not known: the next <meta> */
        }
    }
    return validUtf8(bytes) ? 'utf-8' : 'gb18030';
}

const sameEncoding = (a, b) => a === b || (['gbk', 'gb18030'].includes(a) && ['gbk', 'gb18030'].includes(b));

// ---------------------------------------------------------------------------------------------
// The browser

// Runs in the page: decodes the bytes as a browser does, then the innerText of the body.
function browserText({ b64, bom, labels }) {
    const bin = atob(b64);
    const bytes = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; ++i) bytes[i] = bin.charCodeAt(i);
    const replacementLabels = ['csiso2022kr', 'hz-gb-2312', 'iso-2022-cn', 'iso-2022-cn-ext', 'iso-2022-kr', 'replacement'];
    let enc = '';
    let how = '';
    if (bom) {
        enc = bom;
        how = 'bom';
    } else {
        for (const label of labels) {
            let e = '';
            try {
                e = new TextDecoder(label).encoding;
            } catch {
                if (replacementLabels.includes(label.trim())) e = 'replacement';
                else continue; // a label the browser does not know is passed over
            }
            if (e === 'utf-16le' || e === 'utf-16be') e = 'utf-8';
            if (e === 'x-user-defined') e = 'windows-1252';
            enc = e;
            how = 'meta';
            break;
        }
        if (!enc) {
            try {
                new TextDecoder('utf-8', { fatal: true }).decode(bytes);
                enc = 'utf-8';
                how = 'valid-utf8';
            } catch {
                enc = 'gb18030';
                how = 'fallback';
            }
        }
    }
    const html = enc === 'replacement' ? '\uFFFD' : new TextDecoder(enc).decode(bytes);
    document.body.innerHTML = html;
    const text = document.body.innerText;
    document.body.innerHTML = '';
    return { enc, how, html, text };
}

async function launchBrowser(modules) {
    const require = createRequire(path.join(modules, 'package.json'));
    const { chromium } = require('playwright-core');
    const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'fid-chromium-'));
    const context = await chromium.launchPersistentContext(userDataDir, {
        executablePath: '/usr/bin/chromium',
        headless: true,
        args: [
            '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
            '--disable-background-networking', '--disable-component-update', '--disable-sync',
            // Should a request slip past the route below, it goes nowhere.
            '--proxy-server=http://127.0.0.1:9', '--host-resolver-rules=MAP * ~NOTFOUND',
            '--dns-prefetch-disable',
        ],
        viewport: { width: 1280, height: 720 }, // a desktop window: @media (min-width) rules depend on it
        serviceWorkers: 'block',
        acceptDownloads: false,
    });
    const blocked = { count: 0, urls: new Set() };
    await context.route('**', (route) => {
        ++blocked.count;
        if (blocked.urls.size < 5) blocked.urls.add(route.request().url().slice(0, 100));
        return route.abort();
    });
    return {
        context,
        blocked,
        close: async () => {
            await context.close();
            fs.rmSync(userDataDir, { recursive: true, force: true });
        },
    };
}

const PAGE_TIMEOUT_MS = 180000;

async function inBrowser(browser, bytes, bom, labels) {
    const page = await browser.context.newPage();
    try {
        let timer;
        const timeout = new Promise((_, reject) => {
            timer = setTimeout(() => reject(new Error('browser timed out')), PAGE_TIMEOUT_MS);
        });
        const run = page.evaluate(browserText, { b64: Buffer.from(bytes).toString('base64'), bom, labels });
        try {
            return await Promise.race([run, timeout]);
        } finally {
            clearTimeout(timer);
        }
    } finally {
        await page.close().catch(() => {});
    }
}

// ---------------------------------------------------------------------------------------------
// Ours

function runTervane(tervane, file) {
    return new Promise((resolve) => {
        execFile(tervane, ['text', file], { encoding: 'buffer', maxBuffer: 1 << 30 }, (error, stdout, stderr) => {
            if (error) {
                resolve({ error: `${error.message.split('\n')[0]} ${stderr.toString().trim()}`.trim() });
                return;
            }
            let text = new TextDecoder('utf-8').decode(stdout);
            if (text.endsWith('\n')) text = text.slice(0, -1);
            resolve({ text });
        });
    });
}

// ---------------------------------------------------------------------------------------------
// Comparing

const normalizeSpaces = (s) => s.replace(/[ \t\n\r\f]+/g, ' ').trim();

// The first differing line, 1-based, or 0 when the texts are equal.
function firstDifferingLine(a, b) {
    const la = a.split('\n');
    const lb = b.split('\n');
    const n = Math.max(la.length, lb.length);
    for (let i = 0; i < n; ++i) if (la[i] !== lb[i]) return i + 1;
    return 0;
}

// Share of white-space-separated tokens that are not matched in the other text (multiset).
function tokenDifference(a, b) {
    const count = new Map();
    const ta = a.split(/\s+/).filter(Boolean);
    const tb = b.split(/\s+/).filter(Boolean);
    for (const t of ta) count.set(t, (count.get(t) || 0) + 1);
    let common = 0;
    for (const t of tb) {
        const c = count.get(t) || 0;
        if (c > 0) {
            count.set(t, c - 1);
            ++common;
        }
    }
    const total = ta.length + tb.length;
    return total ? (total - 2 * common) / total : 0;
}

function hashString(s) {
    let h = 2166136261;
    for (let i = 0; i < s.length; ++i) {
        h ^= s.charCodeAt(i);
        h = Math.imul(h, 16777619);
    }
    return h >>> 0;
}

function prng(seed) {
    let a = seed >>> 0;
    return () => {
        a = (a + 0x6d2b79f5) >>> 0;
        let t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

const HAN = /\p{Script=Han}/u;
const TOKEN = /[\p{L}\p{N}\p{M}]+/gu;

// What a user might watch for in a text: words (3+ characters, not Han, with a letter), bigrams
// of Han characters, and two words joined by a single space.
function candidates(text) {
    const words = new Set();
    const bigrams = new Set();
    const phrases = new Set();
    let previous = null;
    for (const m of text.matchAll(TOKEN)) {
        const token = m[0];
        const start = m.index;
        for (const part of token.split(/(\p{Script=Han}+)/u)) {
            if (!part) continue;
            if (HAN.test(part)) {
                for (let i = 0; i + 1 < part.length; ++i) bigrams.add(part.slice(i, i + 2));
            } else if (part.length >= 3 && /\p{L}/u.test(part)) {
                words.add(part);
            }
        }
        const plain = !HAN.test(token) && token.length >= 2 && token.length <= 30;
        if (plain && previous && text.slice(previous.end, start) === ' ') phrases.add(`${previous.token} ${token}`);
        previous = plain ? { token, end: start + token.length } : null;
    }
    return { words: [...words], bigrams: [...bigrams], phrases: [...phrases] };
}

function sample(list, n, random) {
    const a = list.slice();
    const out = [];
    for (let i = 0; i < a.length && out.length < n; ++i) {
        const j = i + Math.floor(random() * (a.length - i));
        [a[i], a[j]] = [a[j], a[i]];
        out.push(a[i]);
    }
    return out;
}

// About 20 keywords from one text: 8 bigrams and 4 phrases when there are, words for the rest.
function sampleKeywords(text, random) {
    const c = candidates(text);
    const picked = [];
    const bigrams = sample(c.bigrams, 8, random).map((k) => ['bigram', k]);
    const phrases = sample(c.phrases, 4, random).map((k) => ['phrase', k]);
    const words = sample(c.words, 20 - bigrams.length - phrases.length, random).map((k) => ['word', k]);
    picked.push(...bigrams, ...phrases, ...words);
    if (picked.length < 20) {
        const more = sample(c.bigrams.filter((k) => !bigrams.some(([, b]) => b === k)), 20 - picked.length, random);
        picked.push(...more.map((k) => ['bigram', k]));
    }
    return picked;
}

const ABSENT_NONSENSE = 'qzxvj-absent';

function keywordCheck(name, browser, ours, html) {
    const random = prng(hashString(name));
    const keywords = new Map(); // keyword -> kind
    for (const [kind, k] of sampleKeywords(browser, random)) if (!keywords.has(k)) keywords.set(k, `browser-${kind}`);
    for (const [kind, k] of sampleKeywords(ours, random)) if (!keywords.has(k)) keywords.set(k, `ours-${kind}`);
    // Strings of the source that the browser does not show: script, style, attributes, hidden.
    const source = candidates(html);
    const pool = sample([...source.words, ...source.bigrams], 4000, random);
    let absent = 0;
    for (const k of pool) {
        if (absent >= 4) break;
        if (keywords.has(k) || browser.includes(k)) continue;
        keywords.set(k, 'absent-source');
        ++absent;
    }
    keywords.set(ABSENT_NONSENSE, 'absent-nonsense');
    const misses = [];
    const byKind = {};
    let agree = 0;
    for (const [k, kind] of keywords) {
        const b = browser.includes(k);
        const o = ours.includes(k);
        const kindSum = (byKind[kind] ||= { total: 0, agree: 0 });
        ++kindSum.total;
        if (b === o) {
            ++agree;
            ++kindSum.agree;
        } else {
            misses.push({ keyword: k, kind, browser: b, ours: o });
        }
    }
    return { total: keywords.size, agree, misses, byKind };
}

function compare(name, browser, ours, html) {
    const exact = browser === ours;
    const spaces = exact || normalizeSpaces(browser) === normalizeSpaces(ours);
    const kw = keywordCheck(name, browser, ours, html);
    return {
        exact,
        spaces,
        keywords: { total: kw.total, agree: kw.agree, byKind: kw.byKind },
        misses: kw.misses,
        firstDifferingLine: exact ? 0 : firstDifferingLine(browser, ours),
        tokenDifference: exact ? 0 : tokenDifference(browser, ours),
        browserChars: browser.length,
        oursChars: ours.length,
    };
}

// ---------------------------------------------------------------------------------------------
// Output

const pct = (a, b) => (b ? ((100 * a) / b).toFixed(2) : '-');

function safeName(file) {
    return path.basename(file).replace(/[^\w.-]+/g, '_').slice(0, 80);
}

function writeDiff(dir, rank, r, browser, ours) {
    const base = path.join(dir, `${String(rank).padStart(2, '0')}-${safeName(r.file)}`);
    fs.writeFileSync(`${base}.browser.txt`, browser);
    fs.writeFileSync(`${base}.ours.txt`, ours);
    const d = spawnSync('diff', ['-u', '--label', 'browser', '--label', 'tervane', `${base}.browser.txt`, `${base}.ours.txt`],
        { encoding: 'utf8', maxBuffer: 1 << 28 });
    const lines = (d.stdout || '').split('\n');
    const head = [
        `page: ${r.file}`,
        `encoding: browser ${r.encoding} (${r.how}), tervane ${r.tervaneEncoding}`,
        `exact: ${r.exact}  spaces: ${r.spaces}  keywords: ${r.keywords.agree}/${r.keywords.total}` +
            `  token difference: ${(100 * r.tokenDifference).toFixed(2)} %  first differing line: ${r.firstDifferingLine}`,
        ...r.misses.map((m) => `  keyword ${JSON.stringify(m.keyword)} (${m.kind}): browser ${m.browser ? 'has' : 'lacks'}, tervane ${m.ours ? 'has' : 'lacks'}`),
        ...(r.viaUtf8 ? [`tervane on the page re-encoded as UTF-8: exact ${r.viaUtf8.exact}, spaces ${r.viaUtf8.spaces}`] : []),
        `first differing lines (diff -u, ${Math.min(lines.length, 150)} of ${lines.length} lines):`,
        '',
    ];
    fs.writeFileSync(`${base}.diff`, head.join('\n') + lines.slice(0, 150).join('\n') + '\n');
}

// ---------------------------------------------------------------------------------------------

async function main() {
    const o = parseArgs(process.argv.slice(2));
    if (!fs.existsSync(o.tervane)) throw new Error(`no tervane binary at ${o.tervane}`);
    let files = findPages(o.paths);
    if (o.limit && files.length > o.limit) {
        const step = files.length / o.limit;
        files = Array.from({ length: o.limit }, (_, i) => files[Math.floor(i * step)]);
    }
    fs.mkdirSync(o.out, { recursive: true });
    const diffDir = path.join(o.out, 'diffs');
    const textDir = path.join(o.out, 'texts');
    fs.rmSync(diffDir, { recursive: true, force: true });
    fs.rmSync(textDir, { recursive: true, force: true });
    fs.mkdirSync(diffDir);
    if (o.keepTexts) fs.mkdirSync(textDir);
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'fid-utf8-'));

    const browser = await launchBrowser(o.modules);
    const results = [];
    const texts = new Map(); // file -> {browser, ours}, for the pages that differ
    let next = 0;
    let done = 0;
    const started = Date.now();

    const work = async () => {
        while (next < files.length) {
            const file = files[next++];
            const bytes = new Uint8Array(fs.readFileSync(file));
            const bom = bomEncoding(bytes);
            const labels = metaLabels(bytes);
            const tEnc = tervaneEncoding(bytes, labels);
            const r = { file, bytes: bytes.length, tervaneEncoding: tEnc };
            try {
                const [b, ours] = await Promise.all([inBrowser(browser, bytes, bom, labels), runTervane(o.tervane, file)]);
                if (ours.error) throw new Error(`tervane: ${ours.error}`);
                r.encoding = b.enc;
                r.how = b.how;
                Object.assign(r, compare(path.basename(file), b.text, ours.text, b.html));
                // A page not in UTF-8 that differs: does it still differ once tervane gets the
                // browser's decoding? If not, the decoding is the cause.
                if (!r.exact && b.enc !== 'utf-8') {
                    const copy = path.join(scratch, 'page.html');
                    fs.writeFileSync(copy, '\uFEFF' + b.html);
                    const again = await runTervane(o.tervane, copy);
                    if (!again.error) {
                        r.viaUtf8 = {
                            exact: again.text === b.text,
                            spaces: normalizeSpaces(again.text) === normalizeSpaces(b.text),
                        };
                    }
                }
                if (!r.exact) texts.set(file, { browser: b.text, ours: ours.text });
            } catch (e) {
                r.error = String(e.message || e);
            }
            results.push(r);
            ++done;
            if (process.stderr.isTTY) process.stderr.write(`\r${done}/${files.length} pages`);
        }
    };
    try {
        await Promise.all(Array.from({ length: Math.min(o.jobs, files.length) }, work));
    } finally {
        await browser.close();
        fs.rmSync(scratch, { recursive: true, force: true });
        if (process.stderr.isTTY) process.stderr.write('\n');
    }
    results.sort((a, b) => a.file.localeCompare(b.file));

    const ok = results.filter((r) => !r.error);
    const out = [];
    const say = (line = '') => {
        out.push(line);
        console.log(line);
    };
    say(`== ${o.label}: ${results.length} pages, tervane ${o.tervane}`);
    for (const r of results.filter((x) => x.error)) say(`   ERROR ${r.file}: ${r.error}`);
    const below = ok.filter((r) => r.keywords.agree < r.keywords.total);
    if (below.length) {
        say('   pages below 100 % keyword agreement:');
        say('   keywords      exact spaces tokens%  encoding            page');
        for (const r of below.sort((a, b) => a.keywords.agree / a.keywords.total - b.keywords.agree / b.keywords.total)) {
            const enc = sameEncoding(r.encoding, r.tervaneEncoding) ? r.encoding : `${r.encoding}/${r.tervaneEncoding}`;
            say(`   ${`${r.keywords.agree}/${r.keywords.total}`.padEnd(6)} ${pct(r.keywords.agree, r.keywords.total).padStart(6)}` +
                ` ${r.exact ? 'yes' : 'no '}   ${r.spaces ? 'yes' : 'no '}   ${(100 * r.tokenDifference).toFixed(2).padStart(6)}` +
                `  ${enc.padEnd(18)}  ${path.basename(r.file)}`);
            const m = r.misses.slice(0, 3).map((x) => `${JSON.stringify(x.keyword)} ${x.browser ? 'only browser' : 'only tervane'}`);
            say(`          e.g. ${m.join('; ')}`);
        }
    }
    if (o.showTexts) {
        const cut = (t) => JSON.stringify(t.length > 400 ? `${t.slice(0, 400)}...` : t);
        for (const r of ok.filter((x) => !x.exact)) {
            const t = texts.get(r.file);
            say(`   ${path.basename(r.file)}: ${r.spaces ? 'equal but for spaces' : 'differs'}` +
                `${r.keywords.agree < r.keywords.total ? `, keywords ${r.keywords.agree}/${r.keywords.total}` : ''}`);
            say(`      browser ${cut(t.browser)}`);
            say(`      tervane ${cut(t.ours)}`);
        }
    }
    const kwTotal = ok.reduce((s, r) => s + r.keywords.total, 0);
    const kwAgree = ok.reduce((s, r) => s + r.keywords.agree, 0);
    const kinds = {};
    for (const r of ok) {
        for (const [kind, v] of Object.entries(r.keywords.byKind)) {
            const k = (kinds[kind] ||= { total: 0, agree: 0 });
            k.total += v.total;
            k.agree += v.agree;
        }
    }
    const macro = ok.length ? ok.reduce((s, r) => s + r.keywords.agree / r.keywords.total, 0) / ok.length : 0;
    const exact = ok.filter((r) => r.exact).length;
    const spaces = ok.filter((r) => r.spaces).length;
    const encDiff = ok.filter((r) => !sameEncoding(r.encoding, r.tervaneEncoding)).length;
    const decodeCaused = ok.filter((r) => r.viaUtf8 && r.viaUtf8.exact).length;
    say(`   totals over ${ok.length} pages (${results.length - ok.length} failed):`);
    say(`     exact equal:             ${exact}/${ok.length} = ${pct(exact, ok.length)} %`);
    say(`     equal but for spaces:    ${spaces}/${ok.length} = ${pct(spaces, ok.length)} %`);
    say(`     keyword agreement:       ${kwAgree}/${kwTotal} = ${pct(kwAgree, kwTotal)} %` +
        `  (mean per page ${(100 * macro).toFixed(2)} %; pages at 100 %: ${ok.length - below.length}/${ok.length})`);
    say(`       by kind: ${Object.entries(kinds).sort().map(([k, v]) => `${k} ${pct(v.agree, v.total)} % of ${v.total}`).join(', ')}`);
    const fp = ok.reduce((s, r) => s + r.misses.filter((m) => m.ours).length, 0);
    const fn = ok.reduce((s, r) => s + r.misses.filter((m) => m.browser).length, 0);
    say(`       disagreements: ${fn} found only by the browser, ${fp} only by tervane`);
    say(`     encoding picked differently: ${encDiff} pages; differing pages that are exact once tervane gets the browser's decoding: ${decodeCaused}`);

    // The 20 worst pages: lowest keyword agreement, then most differing tokens.
    const worst = ok.filter((r) => !r.exact)
        .sort((a, b) => a.keywords.agree / a.keywords.total - b.keywords.agree / b.keywords.total || b.tokenDifference - a.tokenDifference)
        .slice(0, 20);
    worst.forEach((r, i) => {
        const t = texts.get(r.file);
        writeDiff(diffDir, i + 1, r, t.browser, t.ours);
    });
    if (o.keepTexts) {
        for (const [file, t] of texts) {
            const base = path.join(textDir, safeName(file));
            fs.writeFileSync(`${base}.browser.txt`, t.browser);
            fs.writeFileSync(`${base}.ours.txt`, t.ours);
        }
    }
    say(`   requests the pages made, all aborted: ${browser.blocked.count}` +
        (browser.blocked.count ? ` (e.g. ${[...browser.blocked.urls].join(' ')})` : ''));
    say(`   diffs of the ${worst.length} worst pages: ${diffDir}`);
    fs.writeFileSync(path.join(o.out, 'results.json'), JSON.stringify({ label: o.label, tervane: o.tervane, results }, null, 1));
    fs.writeFileSync(path.join(o.out, 'summary.txt'), out.join('\n') + '\n');
}

main().catch((e) => {
    console.error(`compare.mjs: ${e.message || e}`);
    process.exit(2);
});
