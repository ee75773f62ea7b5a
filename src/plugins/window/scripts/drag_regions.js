// Page elements marked with data-vossa-drag-region act as the window's title bar: a press
// moves the window, a double click toggles maximize. Runs on every mouse press of the
// page, so it reads attributes only and stops walking as soon as it can decide.
const osName = __TEMPLATE_os_name__
const invoke = window.__VOSSA_INTERNALS__.invoke
const VOSSA_DRAG_REGION_ATTR = 'data-vossa-drag-region'
const CLICKABLE_TAGS = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'])
const INTERACTIVE_ROLES = new Set([
  'button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'
])

function isClickableElement(el) {
  if (CLICKABLE_TAGS.has(el.tagName)) return true
  const editable = el.getAttribute('contenteditable')
  if (editable !== null && editable !== 'false') return true
  const tabindex = el.getAttribute('tabindex')
  if (tabindex !== null && tabindex !== '-1') return true
  return INTERACTIVE_ROLES.has(el.getAttribute('role'))
}

// "" and "true" mark the element alone, "deep" its whole subtree, "false" blocks the
// region for itself and everything around it; an unmarked control blocks it too.
function isDragRegion(path) {
  for (let i = 0; i < path.length; i++) {
    const el = path[i]
    if (!(el instanceof HTMLElement)) continue
    const value = el.getAttribute(VOSSA_DRAG_REGION_ATTR)
    if (value === null) {
      if (isClickableElement(el)) return false
    } else if (value === 'false') {
      return false
    } else if (value === 'deep') {
      return true
    } else if (value === '' || value === 'true') {
      return i === 0
    }
  }
  return false
}

// Where the second press of a double click happened: on macOS the window maximizes on
// its release, and only when the pointer has not moved in between.
let doubleClickX = null
let doubleClickY = null

document.addEventListener('mousedown', (e) => {
  if (e.button !== 0 || (e.detail !== 1 && e.detail !== 2) || !isDragRegion(e.composedPath())) return
  if (osName === 'macos' && e.detail === 2) {
    doubleClickX = e.clientX
    doubleClickY = e.clientY
    return
  }
  e.preventDefault()
  e.stopImmediatePropagation()
  invoke(e.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging')
})

if (osName === 'macos') {
  document.addEventListener('mouseup', (e) => {
    if (
      e.button === 0 &&
      e.detail === 2 &&
      e.clientX === doubleClickX &&
      e.clientY === doubleClickY &&
      isDragRegion(e.composedPath())
    ) {
      invoke('plugin:window|internal_toggle_maximize')
    }
  })
}
