// Worker side: read and parse a replay off the main thread and hand back the
// model, its typed arrays transferred rather than copied.
import { parseReplayBytes, parseReplayStream } from './replay.js';

// One source: { url } is fetched and parsed while it arrives, { file } is a
// File or Blob, { bytes } the whole file.
export async function readSource(src) {
  if (src.url) {
    let r;
    try {
      r = await fetch(src.url);
    } catch (e) {
      throw new Error(`cannot fetch the replay: ${e.message}`);
    }
    if (!r.ok) throw new Error(`cannot fetch the replay: HTTP ${r.status} ${r.statusText}`);
    return parseReplayStream(r.body);
  }
  if (src.file) return parseReplayStream(src.file.stream());
  return parseReplayBytes(src.bytes);
}

export function startWorker() {
  self.onmessage = async (e) => {
    try {
      const model = await readSource(e.data);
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
