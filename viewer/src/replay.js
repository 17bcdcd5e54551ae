export async function parseReplayBytes() { throw new Error('not yet'); }
