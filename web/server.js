// Talking to serve: every request carries the run's token in a header, so
// that no cookie, which every port of 127.0.0.1 would get, and no address in
// the history holds it.
//
// The token comes after the "#" of the address serve printed (which the
// browser never sends). The page keeps it in sessionStorage: that storage
// belongs to this tab and this origin only (http://127.0.0.1:PORT, so a page
// of another port cannot read it), and is gone when the tab closes; kept
// there, a reload of the page goes on working without the address again.
const kTokenKey = 'halvorsquint.token';

const kToken = (() => {
  const found = /^#token=([0-9a-f]{32})$/.exec(window.location.hash);
  window.history.replaceState(null, '', window.location.pathname);
  if (found) {
    sessionStorage.setItem(kTokenKey, found[1]);
    return found[1];
  }
  return sessionStorage.getItem(kTokenKey) ?? '';
})();

// The most rows one /api/rows request may ask for.
const kMostRows = 1000;

function Request(path, body) {
  const headers = { 'X-Halvorsquint-Token': kToken };
  return body === undefined
    ? { headers }
    : { method: 'POST', headers: { ...headers, 'Content-Type': 'application/json' },
        body: JSON.stringify(body) };
}

// {status, body}; a failure of the connection itself counts as status 0,
// and so does an answer slower than timeout milliseconds, when given.
export async function Call(path, body, timeout) {
  const options = Request(path, body);
  if (timeout) {
    options.signal = AbortSignal.timeout(timeout);
  }
  try {
    const answer = await fetch(path, options);
    let json;
    try {
      json = await answer.json();
    } catch {
      json = { error: `the server answered ${answer.status} ${answer.statusText}` };
    }
    return { status: answer.status, body: json };
  } catch (error) {
    return { status: 0, body: { error: `the server does not answer (${error.message})` } };
  }
}

// The rows [start, end) of a view, in requests of at most kMostRows rows;
// {rows} or {error}.
export async function FetchRows(view, start, end) {
  const rows = [];
  for (let from = start; from < end; from += kMostRows) {
    const { status, body } = await Call('/api/rows',
      { view, start: from, end: Math.min(from + kMostRows, end) });
    if (status !== 200) {
      return { error: body.error };
    }
    rows.push(...body.rows);
    if (body.rows.length === 0) {
      break;
    }
  }
  return { rows };
}

// A download: the bytes fetched with the token, then saved from the page's
// memory under the name serve gives them. Returns an error, or nothing.
export async function Download(path, body) {
  try {
    const answer = await fetch(path, Request(path, body));
    if (answer.status !== 200) {
      const json = await answer.json().catch(() => ({}));
      return json.error ?? `the server answered ${answer.status}`;
    }
    const named = /filename="([^"]+)"/.exec(answer.headers.get('Content-Disposition') ?? '');
    const address = URL.createObjectURL(await answer.blob());
    const save = document.createElement('a');
    save.href = address;
    save.download = named ? named[1] : 'rosters';
    save.click();
    setTimeout(() => URL.revokeObjectURL(address), 60000);
    return undefined;
  } catch (error) {
    return `the server does not answer (${error.message})`;
  }
}
