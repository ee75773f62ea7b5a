// Shows what the shell gives this page, and the answers of a few calls.
(function () {
  const internals = window.__VOSSA_INTERNALS__;
  document.getElementById('is-vossa').textContent = String(window.isVossa === true);
  if (internals && internals.metadata) {
    const m = internals.metadata;
    document.getElementById('labels').textContent = m.currentWindow.label + ' / ' + m.currentWebview.label;
  }
  document.getElementById('invoke').textContent = internals && typeof internals.invoke === 'function'
    ? 'available' : 'missing (not running inside the shell)';

  const calls = document.getElementById('calls');
  function show(name, ok, value) {
    const dt = document.createElement('dt');
    dt.textContent = name;
    const dd = document.createElement('dd');
    dd.className = ok ? 'ok' : 'refused';
    dd.textContent = (ok ? 'ok: ' : 'rejected: ') + JSON.stringify(value);
    calls.append(dt, dd);
  }
  const probes = [
    ['plugin:window|title', {}],
    ['plugin:event|listen', { event: 'demo://ping', target: { kind: 'Any' }, handler: 0 }],
    ['plugin:window|set_title', { value: 'not granted' }],
    ['plugin:process|exit', { code: 0 }]
  ];
  const pending = [];
  if (internals && internals.invoke) {
    for (const [cmd, args] of probes) {
      pending.push(internals.invoke(cmd, args).then((v) => show(cmd, true, v), (e) => show(cmd, false, e)));
    }
  }
  // Lets the run script know the page is up.
  Promise.allSettled(pending).then(() => fetch('/__loaded', { method: 'POST' }).catch(() => {}));
})();
