// Worker side: parse a replay off the main thread and hand back the model.
import { parseReplayBytes } from './replay.js';

export function startWorker() {
  self.onmessage = async (e) => {
    try {
      const model = await parseReplayBytes(e.data.bytes);
      self.postMessage({ ok: true, model }, transferables(model));
    } catch (err) {
      self.postMessage({ ok: false, error: String(err && err.message ? err.message : err) });
    }
  };
}

function transferables(model) {
  const list = [];
  for (const v of Object.values(model.arrays)) if (ArrayBuffer.isView(v)) list.push(v.buffer);
  return list;
}
