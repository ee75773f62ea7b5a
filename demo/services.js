// The services panel: a notification through the page's Notification API, a link opened
// by the desktop, and the deep links the shell was asked to open, kept live (launch
// `orvane orvane:anything` while the demo runs to see one arrive).
(function () {
  const internals = window.__VOSSA_INTERNALS__;
  if (!internals || !internals.invoke)
    return;
  const invoke = internals.invoke;
  const text = (id, value) => { document.getElementById(id).textContent = value; };
  const done = (what) => () => text('svc-action', what + ': ok');
  const failed = (what) => (e) => text('svc-action', what + ' rejected: ' + JSON.stringify(e));

  Notification.requestPermission().then((p) => text('svc-permission', p), failed('requestPermission'));
  document.getElementById('svc-notify').onclick = () => {
    // The page API gives no answer, so the demo calls the command to show one.
    const options = { title: 'Orvane', body: 'Sent at ' + new Date().toLocaleTimeString() };
    invoke('plugin:notification|notify', { options }).then(done('notify'), failed('notify'));
  };
  document.getElementById('svc-link').onclick = () =>
    invoke('plugin:opener|open_url', { url: 'https://orvane.com/' }).then(done('open_url'), failed('open_url'));

  const showLinks = (urls) => text('svc-links', urls === null ? 'none yet' : urls.join('  ') || '(empty batch)');
  invoke('plugin:deep-link|get_current').then(showLinks, failed('get_current'));
  const handler = internals.transformCallback((e) => showLinks(e.payload));
  invoke('plugin:event|listen', { event: 'deep-link://new-url', target: { kind: 'Any' }, handler })
    .catch(failed('listen'));
})();

// The offline demonstration: the demo server stops listening for a while and the page
// loads again, so the shell's own page stands in until the server is back.
(function () {
  const button = document.getElementById('res-offline');
  if (!button)
    return;
  button.onclick = () => {
    button.disabled = true;
    fetch('/__offline?seconds=20', { method: 'POST' })
      .then(() => setTimeout(() => location.reload(), 500), () => { button.disabled = false; });
  };
})();
