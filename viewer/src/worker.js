// Worker side: read and parse a replay off the main thread and hand back the
// model, its typed arrays transferred rather than copied; progress is
// reported while it reads.
import { parseReplayBytes, parseReplayStream } from './replay.js';

// One source: { url } is fetched and parsed while it arrives, { file } is a
// File or Blob, { bytes } the whole file.
export async function readSource(src, opts = {}) {
  if (src.url) {
    let r;
    try {
      r = await fetch(src.url, { signal: opts.signal });
    } catch (e) {
      if (opts.signal && opts.signal.aborted) throw new Error('cancelled');
      throw new Error(`cannot fetch the replay: ${e.message}`);
    }
    if (!r.ok) throw new Error(`cannot fetch the replay: HTTP ${r.status} ${r.statusText}`);
    return parseReplayStream(r.body, opts);
  }
  if (src.file) return parseReplayStream(src.file.stream(), opts);
  return parseReplayBytes(src.bytes, opts);
}

export function startWorker() {
  self.onmessage = async (e) => {
    try {
      const model = await readSource(e.data, { onProgress: (p) => self.postMessage({ progress: p }) });
      self.postMessage({ ok: true, model }, transferables(model));
    } catch (err) {
      self.postMessage({ ok: false, error: String(err && err.message ? err.message : err) });
    }
  };
}

function transferables(model) {
  const list = [];
  for (const v of Object.values(model.arrays)) if (ArrayBuffer.isView(v) && !list.includes(v.buffer)) list.push(v.buffer);
  return list;
}
