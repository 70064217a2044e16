// Every request that reaches the API and sign-in listeners, in order of
// arrival, as tests read it back.
export class RequestLog {
  #entries = [];

  // body: the request's text, or null when it had none.
  record(port, req, body) {
    this.#entries.push({
      port,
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
