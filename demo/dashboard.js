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
    ['plugin:window|set_fullscreen', { value: true }],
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
    ['package kind', 'plugin:app|bundle_type'],
    ['web views', 'plugin:webview|get_all_webviews'],
    ['web view size', 'plugin:webview|webview_size']
  ];
  // One term per call, its answer (or refusal) filled in when it arrives.
  function answerList(list, calls) {
    if (!internals || !internals.invoke)
      return;
    for (const [label, cmd, args] of calls) {
      const dt = document.createElement('dt');
      dt.textContent = label;
      const dd = document.createElement('dd');
      dd.textContent = '…';
      list.append(dt, dd);
      pending.push(internals.invoke(cmd, args || {}).then(
        (v) => { dd.className = 'ok'; dd.textContent = typeof v === 'string' ? v : JSON.stringify(v); },
        (e) => { dd.className = 'refused'; dd.textContent = 'rejected: ' + JSON.stringify(e); }));
    }
  }
  answerList(application, questions);
  // A few standard and application directories, as the path plugin resolves them (the
  // shipped grant allows every path command; the resource directory exists only in a
  // bundle or a marked development build, so it may answer "unknown path").
  const directories = document.getElementById('directories');
  const places = [
    ['home', { directory: 21 }],
    ['app data', { directory: 14 }],
    ['app log', { directory: 17 }],
    ['temporary', { directory: 12 }],
    ['resources', { directory: 11 }],
    ['downloads/report.pdf', { directory: 7, path: 'report.pdf' }]
  ];
  answerList(directories, places.map(([label, args]) => [label, 'plugin:path|resolve_directory', args]));
  // The window, live: its size, position, focus and monitors follow the window's events;
  // the buttons call commands the demo build grants (the shipped build refuses them).
  function windowPanel() {
    const invoke = internals.invoke;
    const text = (id, value) => { document.getElementById(id).textContent = value; };
    const sizeText = (s) => s.width + ' × ' + s.height;
    const refresh = () => Promise.all([
      invoke('plugin:window|inner_size', {}).then((s) => text('win-size', sizeText(s))),
      invoke('plugin:window|outer_position', {}).then((p) => text('win-position', p.x + ', ' + p.y)),
      invoke('plugin:window|is_focused', {}).then((f) => text('win-focus', String(f))),
      invoke('plugin:window|available_monitors', {}).then((list) => text('win-monitors', list.map((m) =>
        (m.name || 'unnamed') + ' ' + sizeText(m.size) + ' @' + m.scaleFactor + 'x').join('; ')))
    ]).catch((e) => text('win-size', 'rejected: ' + JSON.stringify(e)));
    for (const event of ['vossa://resize', 'vossa://move', 'vossa://focus', 'vossa://blur', 'vossa://scale-change']) {
      const handler = internals.transformCallback(() => refresh());
      invoke('plugin:event|listen', { event, target: { kind: 'Window', label: 'main' }, handler }).catch(() => {});
    }
    const act = (cmd, args) => invoke(cmd, args).then(
      () => text('win-action', cmd + ': ok'),
      (e) => text('win-action', cmd + ' rejected: ' + JSON.stringify(e))).then(refresh);
    document.getElementById('win-maximize').onclick = () => act('plugin:window|toggle_maximize', {});
    document.getElementById('win-center').onclick = () => act('plugin:window|center', {});
    document.getElementById('win-title').onclick =
      () => act('plugin:window|set_title', { value: 'Orvane · ' + new Date().toLocaleTimeString() });
    return refresh();
  }
  if (internals && internals.invoke)
    pending.push(windowPanel());
  // Asks the release endpoint whether a newer signed release exists (without a network,
  // the answer is the transport error).
  document.getElementById('update-check').onclick = () => {
    const answer = document.getElementById('update-answer');
    if (!internals || !internals.invoke) {
      answer.textContent = 'not running inside the shell';
      return;
    }
    answer.textContent = 'asking…';
    internals.invoke('plugin:updater|check', { timeout: 10000 }).then(
      (summary) => {
        answer.textContent = summary ? 'version ' + summary.version + ' is available' : 'up to date';
        offerInstall(summary);
      },
      (e) => { answer.textContent = 'failed: ' + e; });
  };
  // A Debian or RPM package is updated by the system's package manager, which the updater
  // refuses to stand in for: such an installation gets no install button.
  let packageManaged = false;
  if (internals && internals.invoke) {
    pending.push(internals.invoke('plugin:app|bundle_type', {}).then((kind) => {
      packageManaged = kind === 'deb' || kind === 'rpm';
      if (packageManaged) {
        document.getElementById('update-install').hidden = true;
        document.getElementById('update-install-state').textContent =
          'installed from a ' + kind + ' package: update it with the package manager';
      }
    }, () => {}));
  }
  // A found release is downloaded (with its progress shown), verified, installed, and the
  // shell restarts into it.
  function offerInstall(summary) {
    const button = document.getElementById('update-install');
    const state = document.getElementById('update-install-state');
    if (packageManaged) return;
    button.disabled = !summary;
    if (!summary) return;
    button.onclick = () => {
      button.disabled = true;
      let total = 0;
      let received = 0;
      const progress = internals.transformCallback((m) => {
        const e = m.message || {};
        if (e.event === 'Started') total = e.data.contentLength || 0;
        if (e.event === 'Progress') received += e.data.chunkLength;
        state.textContent = e.event === 'Finished' ? 'installing…'
          : 'downloading ' + (total ? Math.floor((100 * received) / total) + ' %' : received + ' bytes');
      });
      internals.invoke('plugin:updater|download_and_install', { rid: summary.rid, onEvent: '__CHANNEL__:' + progress })
        .then(() => {
          state.textContent = 'installed; restarting…';
          return internals.invoke('plugin:process|restart', {});
        })
        .catch((e) => {
          state.textContent = 'failed: ' + e;
          button.disabled = false;
        });
    };
  }
  // The shipped grant lets the page restart the shell: a new instance opens this page again.
  document.getElementById('app-restart').onclick = () => {
    const state = document.getElementById('app-restart-state');
    if (!internals || !internals.invoke) {
      state.textContent = 'not running inside the shell';
      return;
    }
    state.textContent = 'restarting…';
    internals.invoke('plugin:process|restart', {}).catch((e) => {
      state.textContent = 'rejected: ' + JSON.stringify(e);
    });
  };
  // Lets the run script know the page is up.
  Promise.allSettled(pending).then(() => fetch('/__loaded', { method: 'POST' }).catch(() => {}));
})();
