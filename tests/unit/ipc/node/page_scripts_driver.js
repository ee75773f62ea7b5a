// Runs the assembled page scripts in fresh node `vm` contexts that stand in for a page,
// then plays one scenario per context. Usage: node page_scripts_driver.js <input.json>
//
// input.json: { "scripts": { "<variant>": [source, ...] }, "invokeKey": "...",
//               "windowLabel": "...", "webviewLabel": "..." }
// Prints one JSON object: scenario name → "ok" or the reason it failed.
'use strict'

const fs = require('fs')
const vm = require('vm')

const input = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'))

// Everything the page scripts reach outside the language itself, recorded for the scenarios.
function makeHarness() {
  const t = {
    fetches: [],
    posted: [],
    warnings: [],
    errors: [],
    listeners: {},
    nextId: 1000,
    // How the fake fetch answers a call; scenarios replace it.
    reply: () =>
      Promise.resolve(
        new Response('null', {
          headers: { 'Vossa-Response': 'ok', 'Content-Type': 'application/json' }
        })
      ),
    check(condition, message) {
      if (!condition) throw new Error(message)
    },
    equal(actual, expected, what) {
      const a = JSON.stringify(actual)
      const e = JSON.stringify(expected)
      if (a !== e) throw new Error(`${what}: got ${a}, want ${e}`)
    },
    async until(predicate, what) {
      const deadline = Date.now() + 5000
      while (!predicate()) {
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`)
        await new Promise((resolve) => setTimeout(resolve, 1))
      }
    },
    // Fires a window event at the page's listeners.
    dispatch(type) {
      for (const listener of t.listeners[type] || []) listener({ type })
    },
    headersOf(call) {
      return Object.fromEntries(call.headers.entries())
    },
    respond(status, headers, body) {
      t.reply = () => Promise.resolve(new Response(body, { status, headers }))
    }
  }
  return t
}

function makePage(sources, t, setup) {
  const context = vm.createContext({
    console: {
      log: () => {},
      warn: (...args) => t.warnings.push(args.map(String).join(' ')),
      error: (...args) => t.errors.push(args.map(String).join(' '))
    },
    crypto: {
      getRandomValues: (array) => {
        for (let i = 0; i < array.length; i++) array[i] = t.nextId++
        return array
      }
    },
    fetch: (url, init) => {
      // As fetch does, whatever form the headers were given in.
      t.fetches.push({ url, method: init.method, body: init.body, headers: new Headers(init.headers) })
      return t.reply()
    },
    addEventListener: (type, listener) => (t.listeners[type] ||= []).push(listener),
    webkit: { messageHandlers: { ipc: { postMessage: (s) => t.posted.push(s) } } },
    Headers,
    setTimeout,
    clearTimeout
  })
  vm.runInContext('globalThis.window = globalThis', context)
  if (setup) vm.runInContext(`(${setup.toString()})()`, context)
  for (const source of sources) vm.runInContext(source, context)
  return context
}

// Each scenario's source is evaluated inside the page, so `window`, `Uint8Array` and the
// rest are the page's own (the message encoder tests `instanceof` against them).
const scenarios = {
  'globals-are-read-only-and-hidden': (t) => {
    const internals = window.__VOSSA_INTERNALS__
    const owned = [
      [window, 'ipc'],
      [window, 'isVossa'],
      [window, '__VOSSA_INTERNALS__'],
      [window, '__internal_unstable_listeners_function_id__'],
      ...[
        'plugins',
        'postMessage',
        'metadata',
        '__VOSSA_PATTERN__',
        'ipc',
        'convertFileSrc',
        'transformCallback',
        'unregisterCallback',
        'runCallback',
        'callbacks',
        'invoke'
      ].map((name) => [internals, name])
    ]
    for (const [object, name] of owned) {
      const d = Object.getOwnPropertyDescriptor(object, name)
      t.check(d, `${name} is not defined`)
      t.check(!d.writable && !d.enumerable && !d.configurable, `${name} is writable, enumerable or configurable`)
    }
    t.check(window.isVossa === true, 'isVossa is not true')
    t.check(Object.isFrozen(window.ipc), 'window.ipc is not frozen')
    t.check(Object.isFrozen(internals.ipc), 'the internals ipc is not frozen')
    t.check(Object.isExtensible(internals), 'the internals object is not extensible')
    t.check(Object.isExtensible(internals.plugins), 'plugins is not extensible')
    const pattern = internals.__VOSSA_PATTERN__
    t.check(Object.isFrozen(pattern) && pattern.pattern === 'brownfield', 'the pattern is not a frozen brownfield')
    window.isVossa = false
    internals.invoke = null
    t.check(window.isVossa === true && typeof internals.invoke === 'function', 'a page replaced a global')
    t.check(Object.keys(internals).length === 0, 'the internals have enumerable members')
  },

  'metadata-reads-back-the-labels': (t, input) => {
    const { metadata } = window.__VOSSA_INTERNALS__
    t.equal(metadata.currentWindow, { label: input.windowLabel }, 'currentWindow')
    t.equal(metadata.currentWebview, { label: input.webviewLabel }, 'currentWebview')
  },

  // The test's plugin script records what it saw in a `const probe`.
  'plugin-scripts-run-wrapped-after-the-core': (t) => {
    t.equal(window.__VOSSA_INTERNALS__.plugins.probe, 'function', 'invoke as seen by a plugin script')
    t.check(!('probe' in window), 'a plugin script name leaked onto window')
  },

  'convert-file-src-builds-localhost-urls': (t) => {
    const { convertFileSrc } = window.__VOSSA_INTERNALS__
    t.equal(convertFileSrc('/tmp/a b#c'), 'asset://localhost/%2Ftmp%2Fa%20b%23c', 'default scheme')
    t.equal(convertFileSrc('plugin:x|y', 'ipc'), 'ipc://localhost/plugin%3Ax%7Cy', 'ipc scheme')
  },

  'invoke-with-a-command-only-sends-an-empty-object': async (t, input) => {
    const { invoke, callbacks } = window.__VOSSA_INTERNALS__
    t.respond(200, { 'Vossa-Response': 'ok', 'Content-Type': 'application/json' }, '{"answer":42}')
    const result = await invoke('plugin:demo|ping')
    t.equal(t.fetches.length, 1, 'fetch calls')
    const call = t.fetches[0]
    t.equal(call.url, 'ipc://localhost/plugin%3Ademo%7Cping', 'url')
    t.equal(call.method, 'POST', 'method')
    t.equal(call.body, '{}', 'body')
    t.equal(
      t.headersOf(call),
      {
        'content-type': 'application/json',
        'vossa-callback': '1000',
        'vossa-error': '1001',
        'vossa-invoke-key': input.invokeKey
      },
      'headers'
    )
    t.equal(result, { answer: 42 }, 'result')
    t.equal(callbacks.size, 0, 'callbacks left after the answer')
    t.equal(t.posted.length, 0, 'postMessage calls')
  },

  'an-error-response-rejects-with-the-body': async (t) => {
    const { invoke, callbacks } = window.__VOSSA_INTERNALS__
    t.respond(200, { 'Vossa-Response': 'error', 'Content-Type': 'text/plain' }, 'Command x not allowed by ACL')
    let rejected
    await invoke('x').then(
      () => t.check(false, 'the promise resolved'),
      (e) => (rejected = e)
    )
    t.equal(rejected, 'Command x not allowed by ACL', 'rejection')
    t.equal(callbacks.size, 0, 'callbacks left after the answer')
  },

  'response-bodies-are-read-by-the-first-content-type': async (t) => {
    const { invoke } = window.__VOSSA_INTERNALS__
    const cases = [
      ['application/json, application/json', '{"a":[1]}', (v) => JSON.stringify(v) === '{"a":[1]}'],
      ['text/plain', '{"a":[1]}', (v) => v === '{"a":[1]}'],
      ['application/octet-stream', 'AB', (v) => v instanceof ArrayBuffer || (v && v.byteLength === 2)],
      [null, 'AB', (v) => v && v.byteLength === 2]
    ]
    for (const [type, body, accept] of cases) {
      const headers = { 'Vossa-Response': 'ok' }
      if (type) headers['Content-Type'] = type
      t.respond(200, headers, body)
      const value = await invoke('read')
      t.check(accept(value), `content type ${type} read as ${JSON.stringify(value)}`)
    }
  },

  'array-and-binary-payloads-go-as-octet-stream': async (t) => {
    const { invoke } = window.__VOSSA_INTERNALS__
    const payloads = [[1, 2, 3], new Uint8Array([1, 2]), new ArrayBuffer(4), new DataView(new ArrayBuffer(2))]
    for (const payload of payloads) {
      await invoke('bytes', payload)
      const call = t.fetches[t.fetches.length - 1]
      t.check(call.body === payload, `${payload.constructor.name} payload is not the fetch body itself`)
      t.equal(t.headersOf(call)['content-type'], 'application/octet-stream', payload.constructor.name)
    }
  },

  'json-payloads-convert-binary-maps-and-ipc-keys-at-any-depth': async (t) => {
    const { invoke } = window.__VOSSA_INTERNALS__
    const channel = { id: 7, __VOSSA_TO_IPC_KEY__: () => '__CHANNEL__:7' }
    await invoke('json', {
      bytes: new Uint8Array([0, 255]),
      buffer: new Uint8Array([9]).buffer,
      map: new Map([['k', 1]]),
      nested: { list: [{ onEvent: channel }] },
      top: channel
    })
    const call = t.fetches[0]
    t.equal(t.headersOf(call)['content-type'], 'application/json', 'content type')
    t.equal(
      JSON.parse(call.body),
      {
        bytes: [0, 255],
        buffer: [9],
        map: { k: 1 },
        nested: { list: [{ onEvent: '__CHANNEL__:7' }] },
        top: '__CHANNEL__:7'
      },
      'body'
    )
  },

  // The encoder writes common values itself; its text must be the one JSON.stringify
  // gives with the replacer for every value.
  'json-text-is-that-of-json-stringify-with-the-replacer': async (t) => {
    const { invoke } = window.__VOSSA_INTERNALS__
    const replacer = (_k, val) => {
      if (val instanceof Map) return Object.fromEntries(val.entries())
      if (val instanceof Uint8Array) return Array.from(val)
      if (val instanceof ArrayBuffer) return Array.from(new Uint8Array(val))
      if (typeof val === 'object' && val !== null && '__VOSSA_TO_IPC_KEY__' in val) return val.__VOSSA_TO_IPC_KEY__()
      return val
    }
    const channel = { __VOSSA_TO_IPC_KEY__: () => '__CHANNEL__:1' }
    const bytes = new Uint8Array(300).map((_, i) => i)
    const payloads = {
      'typed arrays': {
        u8: new Uint8Array([0, 1, 127, 128, 255]),
        empty: new Uint8Array(0),
        sub: bytes.subarray(250, 260),
        large: new Uint8Array(10000).map((_, i) => i * 7).subarray(3),
        clamped: new Uint8ClampedArray([1, 300]),
        i16: new Int16Array([-1, 32767]),
        u32: new Uint32Array([4294967295]),
        f32: new Float32Array([1.5, -0, NaN]),
        f64: new Float64Array([0.1, Infinity]),
        big: new BigInt64Array(0),
        view: new DataView(new ArrayBuffer(3))
      },
      ArrayBuffer: {
        buffer: bytes.buffer,
        empty: new ArrayBuffer(0),
        sliced: bytes.buffer.slice(5, 9),
        large: new Uint8Array(9000).fill(200).buffer
      },
      'nested arrays': {
        list: [[], [1, [2, [3, [4, [5]]]]], [undefined, null, () => 1, Symbol('s')], [new Uint8Array([7])]],
        holes: [1, , 3],
        deep: JSON.parse('['.repeat(200) + ']'.repeat(200))
      },
      'plain objects': {
        text: 'plain',
        quoted: 'a"b\\c\n\u0001\u2028é\ud83d\ude00\ud800',
        'key "quoted"\\': 1,
        10: 'ten',
        2: 'two',
        numbers: [0, -0, 1e21, 1e-7, -1.5, NaN, Infinity, -Infinity, Number.MAX_SAFE_INTEGER],
        flags: [true, false, null],
        skipped: { u: undefined, f() {}, s: Symbol('s') },
        bare: Object.assign(Object.create(null), { a: { b: { c: [] } } }),
        __proto__: null
      },
      'values the encoder leaves to the replacer': {
        map: new Map([['k', new Uint8Array([1, 2])], ['n', new Map([['m', 1]])]]),
        date: new Date(0),
        own: { toJSON: (key) => 'toJSON of ' + key },
        list: [{ toJSON: (key) => 'at ' + key }],
        channel,
        inner: { deep: [channel, { channel }] },
        wrapped: [new Number(1), new String('s'), new Boolean(false)],
        custom: new (class Point { constructor() { this.x = 1 } })()
      },
      'a string': 'only a string',
      'a number': 42,
      null: null
    }
    for (const [what, payload] of Object.entries(payloads)) {
      t.fetches.length = 0
      await invoke('json', payload)
      t.equal(t.headersOf(t.fetches[0])['content-type'], 'application/json', `${what}: content type`)
      const sent = t.fetches[0].body
      const want = JSON.stringify(payload, replacer)
      t.check(sent === want, `${what}: sent ${sent}, want ${want}`)
    }
    // What a page adds to the prototypes is seen as JSON.stringify sees it.
    const own = JSON.parse('{"__proto__": 1, "a": "x"}')
    const additions = {
      'no addition': [Object.prototype, 'unused', { value: 1 }],
      'a setter on Object.prototype': [Object.prototype, 'text', { set() {} }],
      'Object.prototype.toJSON': [Object.prototype, 'toJSON', { value: () => 'proto' }],
      'BigInt.prototype.toJSON': [BigInt.prototype, 'toJSON', { value: () => new Map([['b', 1]]) }],
      'Function.prototype.toJSON': [Function.prototype, 'toJSON', { value: () => new Map([['f', 2]]) }]
    }
    for (const [what, [target, name, descriptor]] of Object.entries(additions)) {
      Object.defineProperty(target, name, { ...descriptor, configurable: true })
      const payloads = [
        { n: 1, text: 'x' },
        Object.assign(Object.create(null), { n: 2, text: 'y' }),
        own,
        { f() {}, n: 3 },
        ...(name === 'toJSON' && target === BigInt.prototype ? [{ big: 1n }] : [])
      ]
      for (const payload of payloads) {
        t.fetches.length = 0
        await invoke('json', payload)
        const sent = t.fetches[0].body
        const want = JSON.stringify(payload, replacer)
        t.check(sent === want, `${what}: sent ${sent}, want ${want}`)
      }
      delete target[name]
    }

    const cyclic = {}
    cyclic.self = { cyclic }
    let failure
    await invoke('json', { cyclic }).catch((e) => (failure = e))
    t.check(failure instanceof TypeError, `a cyclic payload: ${failure}`)
  },

  'caller-headers-are-sent-but-transport-headers-win': async (t, input) => {
    const { invoke } = window.__VOSSA_INTERNALS__
    const callerHeaders = {
      'X-Trace': 'abc',
      'Content-Type': 'text/evil',
      'Vossa-Callback': '1',
      'Vossa-Error': '2',
      'Vossa-Invoke-Key': 'stolen'
    }
    for (const headers of [callerHeaders, new Headers(callerHeaders)]) {
      t.fetches.length = 0
      await invoke('h', { a: 1 }, { headers })
      const sent = t.headersOf(t.fetches[0])
      t.equal(sent['x-trace'], 'abc', 'caller header')
      t.equal(sent['content-type'], 'application/json', 'Content-Type')
      t.check(sent['vossa-callback'] !== '1' && sent['vossa-error'] !== '2', 'caller callback ids were sent')
      t.equal(sent['vossa-invoke-key'], input.invokeKey, 'Vossa-Invoke-Key')
    }
  },

  'a-fetch-failure-warns-once-and-moves-to-post-message': async (t, input) => {
    const { invoke, runCallback } = window.__VOSSA_INTERNALS__
    t.reply = () => Promise.reject(new TypeError('Load failed'))
    const first = invoke('plugin:demo|first', { n: 1 }, { headers: { 'X-Trace': 'abc' } })
    await t.until(() => t.posted.length === 1, 'the first postMessage')
    t.equal(t.fetches.length, 1, 'fetch calls')
    t.equal(t.warnings.length, 1, 'warnings')
    t.check(
      t.warnings[0].startsWith(
        'IPC custom protocol failed, Vossa will now use the postMessage interface instead'
      ),
      `warning text: ${t.warnings[0]}`
    )
    const message = JSON.parse(t.posted[0])
    t.equal(
      message,
      {
        cmd: 'plugin:demo|first',
        callback: 1000,
        error: 1001,
        options: { headers: { 'X-Trace': 'abc' }, customProtocolIpcBlocked: true },
        payload: { n: 1 },
        __VOSSA_INVOKE_KEY__: input.invokeKey
      },
      'posted message'
    )
    runCallback(message.callback, 'done')
    t.equal(await first, 'done', 'first result')

    invoke('plugin:demo|second')
    invoke('plugin:__VOSSA_CHANNEL__|fetch', null, { headers: { 'Vossa-Channel-Id': '1' } })
    await t.until(() => t.posted.length === 3, 'the later postMessages')
    t.equal(t.fetches.length, 1, 'fetch calls after the failure')
    t.equal(t.warnings.length, 1, 'warnings after the failure')
    const channelFetch = JSON.parse(t.posted[2])
    t.equal(channelFetch.cmd, 'plugin:__VOSSA_CHANNEL__|fetch', 'channel fetch command')
    t.equal(channelFetch.options.customProtocolIpcBlocked, true, 'customProtocolIpcBlocked')
  },

  'a-fetch-cancelled-by-leaving-the-page-is-rejected-and-not-sent-again': async (t) => {
    const { invoke } = window.__VOSSA_INTERNALS__
    let cancel
    t.reply = () => new Promise((resolve, reject) => (cancel = () => reject(new TypeError('Load failed'))))
    let outcome
    invoke('plugin:demo|first', { n: 1 }).then(
      () => (outcome = 'resolved'),
      (e) => (outcome = e)
    )
    t.dispatch('beforeunload')
    cancel()
    await t.until(() => outcome !== undefined || t.posted.length > 0, 'the call to end or be sent again')
    t.check(outcome instanceof TypeError, `the call ended with ${outcome}`)
    t.equal(t.posted.length, 0, 'postMessages')
    t.equal(t.warnings.length, 0, 'warnings')
    t.respond(200, { 'Vossa-Response': 'ok', 'Content-Type': 'application/json' }, '2')
    t.equal(await invoke('plugin:demo|second'), 2, 'a later call, still over the scheme')
    t.equal(t.fetches.length, 2, 'fetch calls')
  },

  'an-unreadable-body-also-moves-to-post-message': async (t) => {
    const { invoke } = window.__VOSSA_INTERNALS__
    t.respond(200, { 'Vossa-Response': 'ok', 'Content-Type': 'application/json' }, 'not json')
    invoke('broken')
    await t.until(() => t.posted.length === 1, 'the postMessage')
    t.equal(t.warnings.length, 1, 'warnings')
    t.equal(JSON.parse(t.posted[0]).cmd, 'broken', 'posted command')
  },

  'run-callback-of-an-unknown-id-warns': (t) => {
    const { runCallback, transformCallback, callbacks } = window.__VOSSA_INTERNALS__
    runCallback(4242, 'late answer')
    t.equal(t.warnings.length, 1, 'warnings')
    t.check(t.warnings[0].startsWith("[VOSSA] Couldn't find callback id 4242"), `warning: ${t.warnings[0]}`)

    const seen = []
    const keep = transformCallback((v) => seen.push(v), false)
    const once = transformCallback((v) => seen.push(v), true)
    runCallback(keep, 1)
    runCallback(keep, 2)
    runCallback(once, 3)
    runCallback(once, 4)
    t.equal(seen, [1, 2, 3], 'values seen')
    t.check(callbacks.has(keep) && !callbacks.has(once), 'a once callback was kept or a lasting one dropped')
    t.equal(t.warnings.length, 2, 'warnings after the second run of a once callback')
  },

  'event-dispatch-runs-the-handlers-of-known-listener-ids': (t) => {
    const { transformCallback } = window.__VOSSA_INTERNALS__
    const dispatch = window.__internal_unstable_listeners_function_id__
    dispatch({ event: 'nobody', payload: 0 }, [1])

    const seen = []
    const handlerId = transformCallback((event) => seen.push(event), false)
    window.__internal_unstable_listeners_object_id__ = {
      'deep-link://new-url': { 7: { event: 'deep-link://new-url', handlerId } }
    }
    dispatch({ event: 'other', payload: 0 }, [7])
    dispatch({ event: 'deep-link://new-url', payload: ['orvane://x'] }, [8, 7])
    t.equal(seen, [{ event: 'deep-link://new-url', payload: ['orvane://x'], id: 7 }], 'handled events')
    t.equal(t.warnings.length, 0, 'warnings')
  },

  'invoke-queues-calls-until-ipc-exists': async (t) => {
    const { invoke } = window.__VOSSA_INTERNALS__
    t.check(!('ipc' in window.__VOSSA_INTERNALS__), 'ipc was not held back')
    const first = invoke('first')
    const second = invoke('second', { n: 2 })
    await new Promise((resolve) => setTimeout(resolve, 120))
    t.equal(t.fetches.length, 0, 'fetch calls before ipc exists')
    window.__releaseIpc()
    await Promise.all([first, second])
    t.equal(
      t.fetches.map((call) => [call.url, call.body]),
      [
        ['ipc://localhost/first', '{}'],
        ['ipc://localhost/second', '{"n":2}']
      ],
      'queued calls'
    )
    await invoke('third')
    t.equal(t.fetches.length, 3, 'fetch calls once ipc exists')
  },

  'object-prototype-stays-extensible-without-the-freeze-flag': (t) => {
    Object.prototype.__vossaTestMember = 1
    t.check(({}).__vossaTestMember === 1, 'Object.prototype is frozen')
  },

  'object-prototype-is-frozen-with-the-freeze-flag': (t) => {
    Object.prototype.__vossaTestMember = 1
    t.check(({}).__vossaTestMember === undefined, 'Object.prototype took a member')
    let threw = false
    try {
      ;(function () {
        'use strict'
        Object.prototype.__vossaTestMember = 1
      })()
    } catch (e) {
      threw = e instanceof TypeError
    }
    t.check(threw, 'strict code could add to Object.prototype')
  }
}

// Scenario → script variant it runs against.
const variants = {
  'object-prototype-is-frozen-with-the-freeze-flag': 'frozen'
}

// Scenario → code run in the page before its scripts.
const setups = {
  // Holds back the IPC pattern's `ipc` until the scenario releases it.
  'invoke-queues-calls-until-ipc-exists': () => {
    const define = Object.defineProperty
    let deferred = () => {}
    Object.defineProperty = (object, name, descriptor) => {
      if (name === 'ipc' && object === window.__VOSSA_INTERNALS__) {
        deferred = () => define(object, name, descriptor)
        return object
      }
      return define(object, name, descriptor)
    }
    window.__releaseIpc = () => {
      Object.defineProperty = define
      deferred()
    }
  }
}

async function main() {
  const results = {}
  for (const [name, scenario] of Object.entries(scenarios)) {
    const t = makeHarness()
    try {
      const sources = input.scripts[variants[name] || 'default']
      const page = makePage(sources, t, setups[name])
      const run = vm.runInContext(`(${scenario.toString()})`, page)
      await run(t, input)
      if (t.errors.length) throw new Error(`console.error: ${t.errors.join('; ')}`)
      results[name] = 'ok'
    } catch (e) {
      results[name] = String((e && e.stack) || e)
    }
  }
  process.stdout.write(JSON.stringify(results))
}

main()
