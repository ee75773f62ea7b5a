// Drives the shell's bridge from the page and reports every outcome through the "ipc"
// script message handler, so the test sees what the page saw.
const post = (message) => window.webkit.messageHandlers.ipc.postMessage(message);

document.getElementById("early").textContent =
  "user script ran first: " + (window.__orvaneEarly === "early" ? "yes" : "no");

async function run() {
  try {
    // The custom header makes this a CORS request with a preflight, as the shell's own
    // calls are.
    const response = await fetch("ipc://localhost/x", {
      method: "POST",
      body: "ping",
      headers: { "Content-Type": "text/plain", "X-Test": "1" },
    });
    const text = await response.text();
    document.getElementById("status").textContent = "ipc answered " + response.status + ": " + text;
    post({ kind: "fetch", status: response.status, text, answer: response.headers.get("X-Answer") });
  } catch (error) {
    post({ kind: "fetch", error: String(error) });
  }

  try {
    await fetch("ipc://localhost/drop", { method: "POST", body: "x" });
    post({ kind: "dropped", error: null });
  } catch (error) {
    post({ kind: "dropped", error: String(error) });
  }

  const opened = window.open("/other.html");
  post({ kind: "open", result: opened === null ? "null" : typeof opened });

  requestAnimationFrame(() => requestAnimationFrame(() => post({ kind: "painted" })));
}

run();
