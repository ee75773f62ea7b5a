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
  // What the shell says about itself and its web views.
  const application = document.getElementById('application');
  const questions = [
    ['name', 'plugin:app|name'],
    ['version', 'plugin:app|version'],
    ['identifier', 'plugin:app|identifier'],
    ['framework', 'plugin:app|vossa_version'],
    ['web views', 'plugin:webview|get_all_webviews'],
    ['web view size', 'plugin:webview|webview_size']
  ];
  if (internals && internals.invoke) {
    for (const [label, cmd] of questions) {
      const dt = document.createElement('dt');
      dt.textContent = label;
      const dd = document.createElement('dd');
      dd.textContent = '…';
      application.append(dt, dd);
      pending.push(internals.invoke(cmd, {}).then(
        (v) => { dd.className = 'ok'; dd.textContent = typeof v === 'string' ? v : JSON.stringify(v); },
        (e) => { dd.className = 'refused'; dd.textContent = 'rejected: ' + JSON.stringify(e); }));
    }
  }
  // Lets the run script know the page is up.
  Promise.allSettled(pending).then(() => fetch('/__loaded', { method: 'POST' }).catch(() => {}));
})();
