// padmap's page: the live state from /api/live, the mouse stick's settings
// through /api/setting, its response curves from /api/curve, the profile
// file with its mistakes from /api/profile-file, recordings through
// /api/record/start and /api/record/stop.
"use strict";

const token = new URLSearchParams(location.search).get("token") || "";
const $ = (id) => document.getElementById(id);
let setup = null;
let live = null;
let curve = null;
let curveFor = "";
let curveBusy = false;
let fileShown = "";
let filePath = null;
let fileBusy = false;
let recording = false;
// How often the profile file is checked again: an edit by hand shows by itself.
const fileCheckMs = 3000;

async function api(path, body) {
  const options = { headers: { "X-Padmap-Token": token } };
  if (body !== undefined) {
    options.method = "POST";
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  const text = await response.text();
  if (!response.ok) throw new Error(text.trim() || response.statusText);
  return JSON.parse(text);
}

function say(text, error) {
  $("message").textContent = text;
  $("message").className = error ? "error" : "";
}

// Sliders of settings stepped by significant digits move on a log scale.
function sliderToValue(s, position) {
  if (s.step > 0) return Number(position);
  const value = s.low * Math.pow(s.high / s.low, position / 1000);
  const digits = value < 1 ? 100 : value < 10 ? 10 : 1;
  return Math.round(value * digits) / digits;
}
function valueToSlider(s, value) {
  if (s.step > 0) return value;
  return 1000 * Math.log(Math.max(value, s.low) / s.low) / Math.log(s.high / s.low);
}

function buildSettings() {
  const form = $("settings");
  for (const s of setup.settings) {
    const label = document.createElement("label");
    label.textContent = s.name;
    label.htmlFor = "number-" + s.name;
    form.append(label);
    if (s.choices) {
      const select = document.createElement("select");
      select.id = "number-" + s.name;
      for (const c of s.choices) select.append(new Option(c, c));
      select.addEventListener("change", () => change(s.name, select.value));
      form.append(select, document.createElement("span"));
      continue;
    }
    if (s.kind === "bool") {
      const box = document.createElement("input");
      box.type = "checkbox";
      box.id = "number-" + s.name;
      box.addEventListener("change", () => change(s.name, box.checked));
      form.append(box, document.createElement("span"));
      continue;
    }
    const slider = document.createElement("input");
    slider.type = "range";
    slider.id = "slider-" + s.name;
    slider.min = s.step > 0 ? s.low : 0;
    slider.max = s.step > 0 ? s.high : 1000;
    slider.step = s.step > 0 ? s.step : 1;
    const number = document.createElement("input");
    number.type = "number";
    number.id = "number-" + s.name;
    number.min = s.low;
    number.max = s.high;
    number.step = s.step > 0 ? s.step : 0.01;
    slider.addEventListener("input", () => { number.value = sliderToValue(s, slider.value); });
    slider.addEventListener("change", () => change(s.name, sliderToValue(s, slider.value)));
    // An emptied field sends nothing: the live view puts the value back.
    number.addEventListener("change", () => number.value !== "" && change(s.name, Number(number.value)));
    form.append(slider, number);
  }
}

function showSettings(mouse) {
  for (const s of setup.settings) {
    const field = $("number-" + s.name);
    if (!field || document.activeElement === field) continue;
    const value = mouse[s.name];
    if (s.kind === "bool") field.checked = value;
    else field.value = value;
    const slider = $("slider-" + s.name);
    if (slider && document.activeElement !== slider) slider.value = valueToSlider(s, value);
  }
}

async function change(name, value) {
  try {
    const answer = await api("/api/setting", { name, value });
    showSettings(answer.mouse);
    say(name + " set", false);
  } catch (e) {
    say(e.message, true);
    if (live && live.mouse) showSettings(live.mouse);
  }
}

async function save() {
  try {
    say((await api("/api/save", {})).message, false);
    checkFile();
  } catch (e) {
    say(e.message, true);
  }
}

function showFile(file) {
  const byLine = new Map();
  for (const m of file.mistakes) byLine.set(m.line, (byLine.get(m.line) || []).concat(m.what));
  const lines = file.text === null ? [] : file.text.replace(/\r?\n$/, "").split(/\r?\n/);
  $("file").replaceChildren(...lines.map((text, i) => {
    const item = document.createElement("li");
    item.append(text);
    for (const what of byLine.get(i + 1) || []) {
      const note = document.createElement("span");
      note.className = "what";
      note.textContent = what;
      item.append(note);
      item.className = "mistake";
    }
    return item;
  }));
  // A mistake of the whole file (it cannot be read) has no line to stand at.
  const apart = file.mistakes.filter((m) => m.line < 1 || m.line > lines.length);
  $("file-mistakes").replaceChildren(...apart.map((m) => {
    const item = document.createElement("li");
    item.textContent = m.what;
    return item;
  }));
  const count = file.mistakes.length;
  $("file-state").textContent = file.path + ": " +
    (count ? count + (count === 1 ? " mistake, as --check finds it" : " mistakes, as --check finds them") : "loads as a profile") +
    (file.changedOnDisk ? "; changed on disk since padmap loaded it (padmap plays the profile it loaded)" : "");
  $("file-state").className = count ? "error" : "";
}

async function checkFile() {
  if (fileBusy) return;
  fileBusy = true;
  try {
    const file = await api("/api/profile-file");
    const shown = JSON.stringify(file);
    if (shown !== fileShown) showFile(file);
    fileShown = shown;
    filePath = file.path;
  } catch (e) {
    filePath = live ? live.path : null;
    $("file-state").textContent = e.message;
    $("file-state").className = "error";
  } finally {
    fileBusy = false;
  }
}

function drawTrace(last) {
  const canvas = $("trace");
  const c = canvas.getContext("2d");
  c.clearRect(0, 0, canvas.width, canvas.height);
  if (!last) return;
  const left = 36, bottom = canvas.height - 24, width = canvas.width - left - 10, height = bottom - 10;
  const end = Math.max(last.seconds * 1000, 1);
  const px = (ms) => left + (ms / end) * width;
  const py = (value) => bottom - ((value + 127) / 254) * height;
  c.strokeStyle = "#999";
  c.strokeRect(left, 10, width, height);
  c.strokeStyle = "#ddd";
  c.beginPath();
  c.moveTo(left, py(0));
  c.lineTo(left + width, py(0));
  c.stroke();
  c.fillStyle = "#666";
  c.font = "11px sans-serif";
  c.fillText("127", 4, 16);
  c.fillText("0", 24, py(0) + 4);
  c.fillText("-127", 2, bottom);
  c.fillText("0 s", left, bottom + 14);
  c.fillText(last.seconds.toFixed(1) + " s", left + width - 30, bottom + 14);
  for (const [index, color] of [[1, "#37c"], [2, "#8ad"], [3, "#c33"], [4, "#e90"]]) {
    c.strokeStyle = color;
    c.lineWidth = 1.5;
    c.beginPath();
    last.trace.forEach((p, i) => (i ? c.lineTo(px(p[0]), py(p[index])) : c.moveTo(px(p[0]), py(p[index]))));
    c.stroke();
  }
}

function showRecording(last) {
  drawTrace(last);
  if (!last) return;
  const name = last.path.split(/[\\/]/).pop();
  $("trace-summary").textContent = name + ": " + last.events + " events, " + last.trace.length + " frames over " +
    last.seconds.toFixed(1) + " s" + (last.error ? " (" + last.error + ")" : "") + "; play it with padmap --replay " + last.path;
}

function showRecordButton() {
  $("record").textContent = recording ? "Stop recording" : "Record";
  $("record").classList.toggle("on", recording);
}

async function toggleRecording() {
  try {
    if (recording) {
      const answer = await api("/api/record/stop", {});
      recording = false;
      $("record-state").textContent = "";
      showRecording(answer.last);
    } else {
      const answer = await api("/api/record/start", {});
      recording = true;
      $("record-state").textContent = "recording to " + answer.recording;
    }
    $("record-state").className = "";
  } catch (e) {
    $("record-state").textContent = e.message;
    $("record-state").className = "error";
  }
  showRecordButton();
}

function drawStick(canvas, x, y, mouse) {
  const c = canvas.getContext("2d");
  const r = canvas.width / 2 - 6;
  const mid = canvas.width / 2;
  c.clearRect(0, 0, canvas.width, canvas.height);
  c.strokeStyle = "#999";
  c.beginPath();
  c.arc(mid, mid, r, 0, 2 * Math.PI);
  c.stroke();
  if (mouse && mouse.offset > 0) {
    const o = (mouse.offset / 127) * r;
    c.strokeStyle = "#e90";
    c.setLineDash([4, 3]);
    c.beginPath();
    if (mouse.offset_type === "radial") c.arc(mid, mid, o, 0, 2 * Math.PI);
    else c.rect(mid - o, mid - o, 2 * o, 2 * o);
    c.stroke();
    c.setLineDash([]);
  }
  c.fillStyle = "#2a7";
  c.beginPath();
  c.arc(mid + (x / 127) * r, mid - (y / 127) * r, 6, 0, 2 * Math.PI);
  c.fill();
}

function drawCurve() {
  const canvas = $("curve");
  const c = canvas.getContext("2d");
  c.clearRect(0, 0, canvas.width, canvas.height);
  if (!curve || curve.points.length === 0) return;
  const left = 36, bottom = canvas.height - 24, width = canvas.width - left - 10, height = bottom - 10;
  const top = curve.points[curve.points.length - 1][0] || 1;
  const px = (speed) => left + (Math.min(speed, top) / top) * width;
  const py = (out) => bottom - (Math.min(out, 127) / 127) * height;
  c.strokeStyle = "#999";
  c.strokeRect(left, 10, width, height);
  c.fillStyle = "#666";
  c.font = "11px sans-serif";
  c.fillText("127", 4, 16);
  c.fillText("0", 24, bottom);
  c.fillText("0", left, bottom + 14);
  c.fillText(top + " counts per 4 ms", left + width - 110, bottom + 14);
  const mouse = curve.mouse;
  if (mouse.dead_zone > 0) {
    c.strokeStyle = "#bbb";
    c.beginPath();
    c.moveTo(px(mouse.dead_zone), 10);
    c.lineTo(px(mouse.dead_zone), bottom);
    c.stroke();
  }
  for (const [index, color] of [[1, "#37c"], [2, "#c33"]]) {
    c.strokeStyle = color;
    c.lineWidth = 2;
    c.beginPath();
    curve.points.forEach((p, i) => (i ? c.lineTo(px(p[0]), py(p[index])) : c.moveTo(px(p[0]), py(p[index]))));
    c.stroke();
    c.lineWidth = 1;
  }
  if (live && live.mouse) {
    const axis = live.mouse.stick === "left" ? 0 : 2;
    c.fillStyle = "#e90";
    c.beginPath();
    c.arc(px(Math.abs(live.speed[0])), py(Math.abs(live.axes[axis])), 5, 0, 2 * Math.PI);
    c.fill();
  }
}

async function refreshCurve() {
  const wanted = JSON.stringify(live.mouse);
  if (curveBusy || wanted === curveFor) return;
  curveBusy = true;
  try {
    curve = await api("/api/curve");
    curveFor = JSON.stringify(curve.mouse);
  } catch (e) {
    say(e.message, true);
  } finally {
    curveBusy = false;
  }
}

async function switchProfile() {
  try {
    say("profile " + (await api("/api/profile", { index: Number($("profile").value) })).profile, false);
  } catch (e) {
    say(e.message, true);
  }
}

function showProfiles() {
  const select = $("profile");
  if (select.options.length !== live.profiles.length) {
    select.replaceChildren(...live.profiles.map((name, i) => new Option(name, i)));
  }
  if (document.activeElement !== select) select.value = live.profileIndex;
}

function showLive() {
  showProfiles();
  $("path").textContent = live.path;
  drawStick($("left"), live.axes[0], live.axes[1], live.mouse && live.mouse.stick === "left" ? live.mouse : null);
  drawStick($("right"), live.axes[2], live.axes[3], live.mouse && live.mouse.stick === "right" ? live.mouse : null);
  $("left-value").textContent = live.axes[0] + ", " + live.axes[1];
  $("right-value").textContent = live.axes[2] + ", " + live.axes[3];
  live.buttons.forEach((on, i) => $("button-" + i).classList.toggle("on", on));
  const held = !live.active ? "let go" : live.heldBack ? "waiting for keys up on " + live.heldBack : "held";
  $("devices").textContent = live.devices + ": " + held + (live.tuning ? " (tuning)" : "");
  $("sources").textContent = live.sources.length === 0 ? "none" :
    live.sources.map((d) => d.name + (d.held || !live.active ? "" : " (not held)")).join(", ");
  $("fps").textContent = live.fps.toFixed(0);
  $("rt").textContent = live.roundTripMs.toFixed(2) + " ms";
  $("status").textContent = live.statusWords;
  $("no-mouse").hidden = !!live.mouse;
  $("hold").hidden = !live.holdSet;
  $("settings").hidden = !live.mouse;
  $("save").hidden = !live.mouse;
  if (live.mouse) {
    showSettings(live.mouse);
    refreshCurve();
  }
  drawCurve();
  // Started or stopped elsewhere too (another tab).
  if (recording !== !!live.recording) {
    recording = !!live.recording;
    $("record-state").textContent = recording ? "recording to " + live.recording : "";
    if (!recording) api("/api/recording").then((answer) => showRecording(answer.last), () => {});
    showRecordButton();
  }
  if (live.path !== filePath) checkFile();
}

async function start() {
  for (let i = 0; i < 17; i++) {
    const b = document.createElement("span");
    b.id = "button-" + i;
    b.textContent = i;
    $("buttons").append(b);
  }
  $("save").addEventListener("click", save);
  $("profile").addEventListener("change", switchProfile);
  $("record").addEventListener("click", toggleRecording);
  $("check").addEventListener("click", checkFile);
  try {
    setup = await api("/api/setup");
  } catch (e) {
    $("connection").textContent = e.message;
    return;
  }
  buildSettings();
  try {
    showRecording((await api("/api/recording")).last);
  } catch (e) {
    $("record-state").textContent = e.message;
  }
  setInterval(checkFile, fileCheckMs);
  const events = new EventSource("/api/live?token=" + encodeURIComponent(token));
  events.onopen = () => { $("connection").textContent = "live"; };
  events.onerror = () => { $("connection").textContent = "padmap is not answering (ended?)"; };
  events.onmessage = (event) => {
    live = JSON.parse(event.data);
    showLive();
  };
}

start();
