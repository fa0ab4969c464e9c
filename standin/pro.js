'use strict';
(function () {
  const query = new URLSearchParams(location.search);
  const session = query.get('session');
  const view = query.get('view');
  const names = { map: 'Track map', charts: 'Telemetry charts', laps: 'Lap analysis' };

  if (session) {
    document.getElementById('session').textContent = session;
    document.getElementById('heading').textContent = 'Session ' + session.slice(0, 8);
  }
  if (view) {
    document.getElementById('view').textContent = view;
    document.getElementById('view-name').textContent = names[view] || view;
  }

  // A made-up lap-time chart, so the window is not empty.
  const chart = document.getElementById('chart');
  const laps = [93.1, 92.7, 92.9, 92.4, 92.6, 92.5, 93.4, 92.418, 92.8, 92.6];
  const best = Math.min(...laps);
  for (const [i, t] of laps.entries()) {
    const bar = document.createElement('span');
    bar.style.height = Math.round(30 + (t - best) * 80) + 'px';
    bar.title = 'Lap ' + (i + 1) + ': ' + t.toFixed(3) + ' s';
    if (t === best) bar.className = 'best';
    chart.appendChild(bar);
  }
})();
