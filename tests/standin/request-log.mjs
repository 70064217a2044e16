// Every request that reaches the API, sign-in and web-font listeners, in
// order of arrival, as tests read it back; `at` is when it arrived (ms since
// the epoch), for figures of how soon a client asks.
export class RequestLog {
  #entries = [];

  // body: the request's text, or null when it had none.
  record(port, req, body) {
    this.#entries.push({
      port,
      at: Date.now(),
      method: req.method,
      path: req.url,
      headers: { ...req.headers },
      body: body === '' ? null : body,
    });
  }

  entries() {
    return this.#entries.map((entry) => structuredClone(entry));
  }

  clear() {
    this.#entries.length = 0;
  }
}
