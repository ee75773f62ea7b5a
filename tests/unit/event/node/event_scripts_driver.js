// Runs the event page scripts in a fresh node `vm` context that stands in for a page and
// reports what they did. Usage: node event_scripts_driver.js <input.json>
//
// input.json: { "scripts": [source, ...] } — run in order in one context.
// Prints one JSON object:
//   calls:    [["run", callbackId, eventData] | ["unregister", callbackId], ...]
//   registry: { event: { id: { target, handlerId, writable, enumerable, configurable } } }
//   internals: the property descriptor flags of __VOSSA_EVENT_PLUGIN_INTERNALS__, or null
//   error:    the first script error, or null
'use strict'

const fs = require('fs')
const vm = require('vm')

const input = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'))
const calls = []
const context = vm.createContext({})
vm.runInContext('var window = globalThis', context)
context.__VOSSA_INTERNALS__ = {
  runCallback: (id, data) => calls.push(['run', id, JSON.parse(JSON.stringify(data))]),
  unregisterCallback: (id) => calls.push(['unregister', id])
}

let error = null
for (const script of input.scripts) {
  try {
    vm.runInContext(script, context)
  } catch (e) {
    error = String(e)
    break
  }
}

const registry = {}
const store = context.__internal_unstable_listeners_object_id__
if (store) {
  for (const event of Object.getOwnPropertyNames(store)) {
    registry[event] = {}
    for (const id of Object.getOwnPropertyNames(store[event])) {
      const d = Object.getOwnPropertyDescriptor(store[event], id)
      registry[event][id] = {
        target: d.value.target,
        handlerId: d.value.handlerId,
        writable: d.writable,
        enumerable: d.enumerable,
        configurable: d.configurable
      }
    }
  }
}

let internals = null
const d = Object.getOwnPropertyDescriptor(context, '__VOSSA_EVENT_PLUGIN_INTERNALS__')
if (d) {
  internals = {
    writable: d.writable,
    configurable: d.configurable,
    frozen: Object.isFrozen(d.value),
    members: Object.getOwnPropertyNames(d.value)
  }
}

process.stdout.write(JSON.stringify({ calls, registry, internals, error }))
