// The page of halvorsquint-roster serve: fetches the roster from the server
// and shows it. The server keeps the token in a cookie, so requests need no
// credentials of their own.
import './app.css';

async function Start() {
  const answer = await fetch('/api/roster');
  const roster = await answer.json();
  document.getElementById('file').textContent = roster.file;
  document.getElementById('status').textContent = `${roster.records.length} records`;
}

Start();
