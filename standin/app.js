'use strict';
(function () {
  const out = document.getElementById('answer');
  const session = () => document.getElementById('session').value.trim();
  const argsOf = {
    get_platform_info: () => ({}),
    open_pro_studio: () => ({ sessionId: session() }),
    open_multi_display: () => ({ sessionId: session() }),
    open_window: () => ({ label: 'laps_list', title: 'Kavro Laps', route: '/app', width: 1000, height: 700 }),
  };
  for (const button of document.querySelectorAll('button[data-command]')) {
    const command = button.dataset.command;
    button.addEventListener('click', () => window.Kavro.call(out, command, argsOf[command]()));
  }
  document.getElementById('where').textContent = window.Kavro.bridge() ? 'in Kavro Desktop' : 'in a browser';
})();
