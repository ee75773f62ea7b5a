// The keys panel: a field that keeps Ctrl+H for itself, as an editor's Find and Replace
// does, so the menu's Hide never sees it there.
(function () {
  const field = document.getElementById('keys-field');
  const kept = document.getElementById('keys-kept');
  field.addEventListener('keydown', (e) => {
    if (e.ctrlKey && e.key === 'h') {
      e.preventDefault();
      kept.textContent = 'Ctrl+H at ' + new Date().toLocaleTimeString();
    }
  });
})();
