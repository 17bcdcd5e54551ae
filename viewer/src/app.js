export function startApp() { document.body.textContent = 'viewer'; }
