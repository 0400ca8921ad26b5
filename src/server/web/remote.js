// The web remote of tolvan16d: logs in through the API, follows the event stream, and sends what
// the operator changes. Everything a unit or the configuration names (programs, zones) is put into
// the page as text (textContent), never as markup.
'use strict';

(() => {
  const SEND_INTERVAL_MS = 50; // a fader sends at most this often while it moves
  const SETTLE_MS = 400; // after the last local move, values from elsewhere move the control again
  const MIN_DB = -40;
  const MAX_DB = 6;

  const session = { token: null, role: null, user: '' };
  const units = new Map(); // address -> Unit
  let socket = null;
  let retryDelay = 1;
  let retryTimer = null;
  let retryTicker = null;

  const $ = (id) => document.getElementById(id);

  // An element with attributes and children; strings become text nodes.
  function el(tag, attrs, ...children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      if (v === false || v === null || v === undefined) continue;
      if (k === 'class') e.className = v;
      else if (k === 'text') e.textContent = v;
      else e.setAttribute(k, v === true ? '' : String(v));
    }
    for (const c of children) if (c !== null && c !== undefined) e.append(c);
    return e;
  }

  const dbText = (db) => (db > 0 ? '+' : '') + db.toFixed(1) + ' dB';

  function showMessage(text) {
    const m = $('message');
    m.textContent = text;
    m.hidden = !text;
  }

  function setLink(kind, text) {
    const l = $('link');
    l.className = 'link ' + kind;
    l.textContent = text;
  }

  // ---- the API ----

  async function api(method, path, body) {
    const headers = { Authorization: 'Bearer ' + session.token };
    const init = { method, headers, cache: 'no-store' };
    if (body !== undefined) {
      headers['Content-Type'] = 'application/json';
      init.body = JSON.stringify(body);
    }
    let response;
    try {
      response = await fetch('/api/v1' + path, init);
    } catch (e) {
      return { status: 0, data: { error: 'the server cannot be reached' } };
    }
    let data = null;
    try {
      data = await response.json();
    } catch (e) {
      data = null;
    }
    if (response.status === 401) endSession('Your session has ended. Log in again.');
    return { status: response.status, data: data || {} };
  }

  function complain(unit, what, result) {
    if (result.status === 200 || result.status === 401) return;
    const why = result.data && result.data.error ? result.data.error : 'status ' + result.status;
    showMessage(`Unit ${unit}: ${what} was not taken: ${why}.`);
  }

  // ---- controls that follow the server while nobody touches them ----

  // A fader in dB. It sends while it moves, at most every SEND_INTERVAL_MS with one request in
  // flight, and always sends the last position once the previous request has been answered.
  class Fader {
    constructor(label, describedBy, send) {
      this.send = send;
      this.input = el('input', {
        type: 'range', min: MIN_DB, max: MAX_DB, step: '0.1', value: '0', 'aria-label': label,
        'aria-describedby': describedBy,
      });
      this.output = el('output', { 'aria-hidden': 'true' }, dbText(0));
      this.element = el('div', { class: 'fader' }, this.input, this.output);
      this.remote = 0;
      this.wanted = null;
      this.sent = null;
      this.inFlight = false;
      this.timer = null;
      this.lastSend = 0;
      this.lastTouch = -Infinity;
      this.dragging = false;
      this.settleTimer = null;
      this.input.addEventListener('input', () => this.moved());
      this.input.addEventListener('change', () => this.moved());
      this.input.addEventListener('pointerdown', () => { this.dragging = true; this.touch(); });
      for (const ev of ['pointerup', 'pointercancel', 'lostpointercapture'])
        this.input.addEventListener(ev, () => { this.dragging = false; this.touch(); });
    }
    show(db) {
      this.input.value = String(db);
      this.output.textContent = dbText(db);
      this.input.setAttribute('aria-valuetext', dbText(db));
    }
    touch() {
      this.lastTouch = performance.now();
      clearTimeout(this.settleTimer);
      this.settleTimer = setTimeout(() => this.settle(), SETTLE_MS + 10);
    }
    moved() {
      const db = Math.round(Number(this.input.value) * 10) / 10;
      this.wanted = db;
      this.output.textContent = dbText(db);
      this.input.setAttribute('aria-valuetext', dbText(db));
      this.touch();
      this.pump();
    }
    pump() {
      if (this.inFlight || this.wanted === null || this.wanted === this.sent) return;
      const wait = this.lastSend + SEND_INTERVAL_MS - performance.now();
      if (wait > 0) {
        if (!this.timer) this.timer = setTimeout(() => { this.timer = null; this.pump(); }, wait);
        return;
      }
      const db = this.wanted;
      this.sent = db;
      this.inFlight = true;
      this.lastSend = performance.now();
      this.send(db).finally(() => {
        this.inFlight = false;
        this.pump();
        this.touch();
      });
    }
    busy() {
      return this.dragging || this.inFlight || this.timer !== null || (this.wanted !== null && this.wanted !== this.sent) ||
        performance.now() - this.lastTouch < SETTLE_MS;
    }
    // A value from the server: shown at once unless the control is being moved here.
    update(db) {
      this.remote = db;
      if (!this.busy()) this.show(db);
    }
    settle() {
      if (this.busy()) return;
      this.wanted = null;
      this.sent = null;
      this.show(this.remote);
    }
  }

  // A mute button (aria-pressed).
  class Mute {
    constructor(label, describedBy, send) {
      this.muted = false;
      this.button = el('button', { type: 'button', class: 'mute', 'aria-label': label, 'aria-pressed': 'false',
        'aria-describedby': describedBy }, 'Mute');
      this.button.addEventListener('click', async () => {
        const want = !this.muted;
        this.show(want);
        const ok = await send(want);
        if (!ok) this.show(this.muted);
      });
    }
    show(muted) {
      this.button.setAttribute('aria-pressed', muted ? 'true' : 'false');
      this.button.textContent = muted ? 'Muted' : 'Mute';
    }
    update(muted) {
      this.muted = muted;
      this.show(muted);
    }
  }

  // ---- one unit ----

  class Unit {
    constructor(info) {
      this.address = info.address;
      this.info = info;
      this.settings = null;
      this.outputs = new Map(); // n -> {fader, mute, title}
      this.inputs = new Map();
      this.points = new Map(); // input -> {fader, mute} for the chosen output
      this.matrixOutput = 1;
      this.recalling = false;
      const a = this.address;
      this.badge = el('span', { class: 'badge' });
      this.title = el('h2', { id: `u${a}-title` }, `Unit ${a}`);
      this.zones = el('div', { class: 'zones' });
      this.programs = el('fieldset', { class: 'programs' });
      this.fieldset = el('fieldset', { class: 'unit-controls', 'aria-labelledby': `u${a}-title` },
        this.zones, this.programs);
      this.element = el('section', { class: 'unit', 'aria-labelledby': `u${a}-title` },
        el('div', { class: 'unit-head' }, this.title, this.badge), this.fieldset);
      this.buildZones();
      if (session.role === 'installer') this.buildInstaller();
      this.setInfo(info);
    }

    patch(body, what) {
      return api('PATCH', `/units/${this.address}`, body).then((r) => {
        complain(this.address, what, r);
        return r.status === 200;
      });
    }

    gainSender(kind, n, what) {
      const key = kind === 'input' ? 'inputs' : 'outputs';
      return {
        gain: (db) => this.patch({ [key]: [{ [kind]: n, gain: { db } }] }, what),
        mute: (muted) => this.patch({ [key]: [{ [kind]: n, gain: { muted } }] }, what),
      };
    }

    outputCount() { return this.info.configuration ? this.info.configuration.outputs : 0; }
    inputCount() { return this.info.configuration ? this.info.configuration.inputs : 0; }

    zoneName(n) {
      const z = (this.info.zones || []).find((x) => x.output === n);
      return z && z.name ? z.name : `Output ${n}`;
    }

    buildZones() {
      this.zones.replaceChildren();
      this.outputs.clear();
      for (let n = 1; n <= this.outputCount(); n++) {
        const titleId = `u${this.address}-zone${n}`;
        const title = el('h3', { id: titleId }, this.zoneName(n));
        const send = this.gainSender('output', n, `output ${n}`);
        const fader = new Fader(`Output ${n} volume`, titleId, send.gain);
        const mute = new Mute(`Output ${n} mute`, titleId, send.mute);
        this.outputs.set(n, { fader, mute, title });
        this.zones.append(el('div', { class: 'zone', role: 'group', 'aria-labelledby': titleId }, title,
          mute.button, fader.element));
      }
    }

    buildPrograms() {
      const a = this.address;
      const legendId = `u${a}-programs`;
      this.programs.replaceChildren(el('legend', { id: legendId }, 'Programs'));
      const list = (this.info.programs || []).filter((p) => p.state === 'in-use');
      if (list.length === 0) {
        this.programs.append(el('p', {}, this.info.programs && this.info.programs.length
          ? 'No program is stored in this unit.' : 'The program names are being read.'));
        return;
      }
      for (const p of list) {
        const nameId = `u${a}-program${p.program}`;
        const button = el('button', { type: 'button', class: 'recall', 'aria-label': `Recall program ${p.program}`,
          'aria-describedby': nameId },
        el('span', {}, String(p.program)), el('span', { class: 'name', id: nameId }, (p.name || '').trim()));
        if (this.info.program === p.program) button.classList.add('current');
        button.addEventListener('click', () => this.recall(p.program));
        this.programs.append(button);
      }
    }

    async recall(program) {
      this.recalling = true;
      this.updateEnabled();
      showMessage(`Unit ${this.address}: recalling program ${program}…`);
      const r = await api('POST', `/units/${this.address}/programs/${program}/recall`);
      this.recalling = false;
      this.updateEnabled();
      if (r.status === 200) showMessage('');
      else complain(this.address, `the recall of program ${program}`, r);
    }

    buildInstaller() {
      const a = this.address;
      // Inputs: gain and mute.
      this.inputRows = el('div', { class: 'rows' });
      this.fieldset.append(el('details', { class: 'installer' }, el('summary', {}, 'Inputs'), this.inputRows));
      // The matrix: the crosspoints of one output.
      this.matrixPick = el('select', { id: `u${a}-matrix-output`, 'aria-label': 'Matrix output' });
      this.matrixPick.addEventListener('change', () => {
        this.matrixOutput = Number(this.matrixPick.value);
        this.buildCrosspoints();
      });
      this.pointRows = el('div', { class: 'rows' });
      this.fieldset.append(el('details', { class: 'installer' }, el('summary', {}, 'Matrix'),
        el('div', { class: 'pick' }, el('label', { for: `u${a}-matrix-output` }, 'Output'), this.matrixPick),
        this.pointRows));
      this.buildInputs();
      this.buildMatrixPick();
    }

    buildInputs() {
      if (!this.inputRows) return;
      this.inputRows.replaceChildren();
      this.inputs.clear();
      for (let n = 1; n <= this.inputCount(); n++) {
        const titleId = `u${this.address}-input${n}`;
        const send = this.gainSender('input', n, `input ${n}`);
        const fader = new Fader(`Input ${n} gain`, titleId, send.gain);
        const mute = new Mute(`Input ${n} mute`, titleId, send.mute);
        this.inputs.set(n, { fader, mute });
        this.inputRows.append(el('div', { class: 'row', role: 'group', 'aria-labelledby': titleId },
          el('h3', { id: titleId }, `Input ${n}`), mute.button, fader.element));
      }
    }

    buildMatrixPick() {
      if (!this.matrixPick) return;
      this.matrixPick.replaceChildren();
      for (let n = 1; n <= this.outputCount(); n++)
        this.matrixPick.append(el('option', { value: n }, `${n}: ${this.zoneName(n)}`));
      this.matrixOutput = Math.min(Math.max(1, this.matrixOutput), Math.max(1, this.outputCount()));
      this.matrixPick.value = String(this.matrixOutput);
      this.buildCrosspoints();
    }

    buildCrosspoints() {
      if (!this.pointRows) return;
      this.pointRows.replaceChildren();
      this.points.clear();
      const o = this.matrixOutput;
      for (let i = 1; i <= this.inputCount(); i++) {
        const titleId = `u${this.address}-point${i}`;
        const send = (gain) => this.patch({ outputs: [{ output: o, crosspoints: [{ input: i, gain }] }] },
          `the crosspoint of input ${i} into output ${o}`);
        const fader = new Fader(`Input ${i} to output ${o} gain`, titleId, (db) => send({ db }));
        const mute = new Mute(`Input ${i} to output ${o} mute`, titleId, (muted) => send({ muted }));
        this.points.set(i, { fader, mute });
        this.pointRows.append(el('div', { class: 'row', role: 'group', 'aria-labelledby': titleId },
          el('h3', { id: titleId }, `Input ${i} to output ${o}`), mute.button, fader.element));
      }
      if (this.settings) this.applySettings(this.settings);
    }

    setInfo(info) {
      const before = this.info;
      this.info = info;
      const shapeChanged = !before.configuration || !info.configuration ||
        before.configuration.inputs !== info.configuration.inputs ||
        before.configuration.outputs !== info.configuration.outputs ||
        JSON.stringify(before.zones) !== JSON.stringify(info.zones);
      if (shapeChanged && before !== info) {
        this.buildZones();
        this.buildInputs();
        this.buildMatrixPick();
        if (this.settings) this.applySettings(this.settings);
      }
      this.buildPrograms();
      this.badge.className = 'badge ' + (!info.online ? 'offline' : info.locked ? 'locked' : 'online');
      this.badge.textContent = !info.online ? 'Offline' : info.locked ? 'Locked' : 'Online';
      this.updateEnabled();
    }

    updateEnabled() {
      const usable = !!(this.info.online && !this.info.locked && socket && socket.live);
      this.fieldset.disabled = !usable;
      for (const b of this.programs.querySelectorAll('button')) b.disabled = !usable || this.recalling;
    }

    // A whole or partial settings document (the PATCH schema).
    applySettings(doc) {
      for (const item of doc.outputs || []) {
        const zone = this.outputs.get(item.output);
        if (zone && item.gain) {
          zone.fader.update(item.gain.db);
          zone.mute.update(!!item.gain.muted);
        }
        if (item.output === this.matrixOutput) {
          for (const p of item.crosspoints || []) {
            const point = this.points.get(p.input);
            if (point && p.gain) {
              point.fader.update(p.gain.db);
              point.mute.update(!!p.gain.muted);
            }
          }
        }
      }
      for (const item of doc.inputs || []) {
        const input = this.inputs.get(item.input);
        if (input && item.gain) {
          input.fader.update(item.gain.db);
          input.mute.update(!!item.gain.muted);
        }
      }
    }

    setSettings(settings) {
      this.settings = settings;
      this.applySettings(settings);
    }

    // A change: the excerpt is merged into the settings kept, then shown.
    change(excerpt) {
      if (this.settings) {
        for (const kind of ['inputs', 'outputs']) {
          const pick = kind === 'inputs' ? 'input' : 'output';
          for (const item of excerpt[kind] || []) {
            const target = (this.settings[kind] || []).find((x) => x[pick] === item[pick]);
            if (!target) continue;
            for (const [k, v] of Object.entries(item)) {
              if (k === 'crosspoints' && Array.isArray(target.crosspoints)) {
                for (const p of v) {
                  const t = target.crosspoints.find((x) => x.input === p.input);
                  if (t) Object.assign(t, p);
                }
              } else if (k !== pick) {
                target[k] = v;
              }
            }
          }
        }
      }
      this.applySettings(excerpt);
    }
  }

  // ---- the event stream ----

  function onMessage(message) {
    if (message.type === 'snapshot') {
      const box = $('units');
      box.replaceChildren();
      units.clear();
      for (const info of message.units || []) {
        const unit = new Unit(info);
        units.set(info.address, unit);
        box.append(unit.element);
        if (info.settings) unit.setSettings(info.settings);
      }
      if (units.size === 0) box.append(el('p', { id: 'no-units' }, 'This server serves no unit yet.'));
      socket.live = true;
      retryDelay = 1;
      setLink('live', 'Live');
      for (const u of units.values()) u.updateEnabled();
      return;
    }
    let unit = units.get(message.unit);
    if (!unit && message.type === 'unit') {
      // A unit found after this page connected (a search of the line at the server's start).
      unit = new Unit(message);
      units.set(message.unit, unit);
      const none = $('no-units');
      if (none) none.remove();
      $('units').append(unit.element);
      return;
    }
    if (!unit) return;
    if (message.type === 'unit') unit.setInfo(message);
    else if (message.type === 'settings') unit.setSettings(message.settings || {});
    else if (message.type === 'change') unit.change(message.settings || {});
  }

  function connect() {
    clearTimeout(retryTimer);
    clearInterval(retryTicker);
    const url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/api/v1/events';
    const ws = new WebSocket(url);
    ws.live = false;
    socket = ws;
    setLink('', 'Connecting…');
    ws.addEventListener('open', () => ws.send(JSON.stringify({ token: session.token })));
    ws.addEventListener('message', (m) => {
      if (socket !== ws) return;
      let message;
      try {
        message = JSON.parse(m.data);
      } catch (e) {
        return;
      }
      onMessage(message);
    });
    ws.addEventListener('close', (ev) => {
      if (socket !== ws) return;
      socket = null;
      for (const u of units.values()) u.updateEnabled();
      if (ev.code === 4401) {
        endSession('Your session has ended. Log in again.');
        return;
      }
      retryLater();
    });
  }

  function retryLater() {
    let left = retryDelay;
    const tell = () => setLink('lost', `Connection lost. Retrying in ${left} s…`);
    tell();
    retryTicker = setInterval(() => {
      left = Math.max(0, left - 1);
      tell();
    }, 1000);
    retryTimer = setTimeout(() => {
      clearInterval(retryTicker);
      connect();
    }, retryDelay * 1000);
    retryDelay = Math.min(retryDelay * 2, 10);
  }

  // ---- logging in and out ----

  function startSession() {
    $('login').hidden = true;
    $('units').hidden = false;
    $('logout').hidden = false;
    showMessage('');
    connect();
  }

  function endSession(text) {
    const ws = socket;
    socket = null;
    if (ws) ws.close();
    clearTimeout(retryTimer);
    clearInterval(retryTicker);
    session.token = null;
    session.role = null;
    sessionStorage.removeItem('tolvan16.session');
    units.clear();
    $('units').replaceChildren();
    $('units').hidden = true;
    $('logout').hidden = true;
    $('login').hidden = false;
    $('login-error').textContent = text || '';
    setLink('', '');
    $('user').focus();
  }

  $('login').addEventListener('submit', async (ev) => {
    ev.preventDefault();
    const error = $('login-error');
    error.textContent = '';
    const user = $('user').value.trim();
    if (!user) {
      error.textContent = 'Enter your user name.';
      $('user').focus();
      return;
    }
    $('login-button').disabled = true;
    let response = null;
    let data = {};
    try {
      response = await fetch('/api/v1/login', {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, cache: 'no-store',
        body: JSON.stringify({ user, password: $('password').value }),
      });
      data = await response.json().catch(() => ({}));
    } catch (e) {
      response = null;
    }
    $('login-button').disabled = false;
    if (!response) {
      error.textContent = 'The server cannot be reached.';
      return;
    }
    if (response.status !== 200) {
      const wait = response.headers.get('Retry-After');
      error.textContent = response.status === 401 ? 'Wrong user name or password.'
        : response.status === 429 ? `Too many attempts. Try again in ${wait || 60} seconds.`
          : data.error || `The login failed (status ${response.status}).`;
      return;
    }
    session.token = data.token;
    session.role = data.role;
    session.user = user;
    $('password').value = '';
    sessionStorage.setItem('tolvan16.session', JSON.stringify({ token: data.token, role: data.role }));
    startSession();
  });

  $('logout').addEventListener('click', async () => {
    if (session.token) await api('POST', '/logout');
    endSession('');
  });

  // A reload keeps the session of this tab.
  try {
    const saved = JSON.parse(sessionStorage.getItem('tolvan16.session') || 'null');
    if (saved && saved.token) {
      session.token = saved.token;
      session.role = saved.role;
      startSession();
    }
  } catch (e) {
    sessionStorage.removeItem('tolvan16.session');
  }
})();
