// Beside the terminal: the account line, always in view, and a chart of the days played, with a
// table of the last days for those who don't see the chart. Every figure is the game's own: the
// game tells them (src/platform/web/watcher.cpp) as each day's menu opens and after each command,
// and this only shows them. On a wide screen both sit beside the game; on a narrow one the
// account line is above the terminal, and the chart, like the how-to, opens over it at a tap.
'use strict';

window.stockgameView = (() => {
  const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  // Each at least 4.5 times as light as the chart's ground, as small text needs to be read.
  const COLOURS = ['#4e9cf5', '#f5a623', '#b8e986', '#f78fb3', '#50e3c2', '#d65cf0', '#f8e71c',
                   '#ff6b4a', '#9aa4ff', '#7ed321', '#e0b0ff', '#c8c8c8'];
  const TABLE_DAYS = 5;
  const STOCK_COUNT = 12;
  // The drawing is laid out in CSS pixels at the size the page gives it, so that its words are
  // the size of the page's own and grow with a zoom. Before it has a size (unseen), this one.
  const UNSEEN_SIZE = {width: 320, height: 180};
  const SVG = 'http://www.w3.org/2000/svg';

  const byId = (id) => document.getElementById(id);
  let names = [];
  let days = [];        // one entry a day played: the last account told that day
  let record = null;    // as the game last read or stored it
  let stale = true;     // the chart does not show what `days` holds
  let pending = false;  // a frame is asked for, to draw it in
  let noticed = false;  // the game's notice of a new high score stands
  let asTable = false;  // the table is shown in the drawing's place
  let drawnSize = UNSEEN_SIZE;
  let focusGame = () => {};
  // Asking the query again may cost a layout; its answer is kept, and changed when it changes.
  const wideQuery = window.matchMedia('(min-width: 900px)');
  let wide = wideQuery.matches;

  const dollars = (value) => `$${value}`;
  const dateOf = (day) => `${MONTHS[day.month - 1] || '?'} ${day.monthDay}, ${day.year}`;

  function element(tag, attributes = {}, text = '') {
    const made = document.createElementNS(SVG, tag);
    for (const [name, value] of Object.entries(attributes)) {
      made.setAttribute(name, value);
    }
    if (text) {
      made.textContent = text;
    }
    return made;
  }

  // The figures in the order the game sends them (watcher.cpp).
  function accountOf(figures) {
    const [moment, day, monthDay, month, year, money, loanOwed, monthlyPay, score, worth,
           crashed] = figures;
    const at = 11;
    return {
      moment, day, monthDay, month, year, money, loanOwed, monthlyPay, score, worth,
      crashed: crashed !== 0,
      prices: figures.slice(at, at + STOCK_COUNT),
      changes: figures.slice(at + STOCK_COUNT, at + 2 * STOCK_COUNT),
      held: figures.slice(at + 2 * STOCK_COUNT, at + 3 * STOCK_COUNT),
    };
  }

  // A figure is written only when it changes: each write costs the page a layout.
  function setText(node, text) {
    if (node.textContent !== text) {
      node.textContent = text;
    }
  }

  function show(id, text) {
    setText(byId(id), text);
  }

  // Before the first day, and in a new game until its first, the line has the record alone.
  function showDay(shown) {
    for (const item of document.querySelectorAll('#account .day')) {
      item.hidden = !shown;
    }
  }

  function showAccount(now) {
    if (days.length === 0) {
      showDay(true);
    }
    show('a-date', dateOf(now));
    show('a-day', `day ${now.day}`);
    show('a-cash', dollars(now.money));
    show('a-owed', dollars(now.loanOwed));
    show('a-worth', dollars(now.worth));
    show('a-salary', `${dollars(now.monthlyPay)} a month`);
    byId('a-salary-item').hidden = !(now.monthlyPay > 0);
  }

  function showRecord() {
    show('a-record', record ? `${dollars(record.score)} by ${record.name} in ${record.days} days`
                            : '');
    byId('a-beaten').hidden = !noticed;
  }

  function chartShown() {
    return wide || document.body.classList.contains('chart-open');
  }

  const plural = (count, word) => `${count} ${word}${count === 1 ? '' : 's'}`;

  // Draws once however many accounts came since, and only where the chart is shown (a chart
  // opened later is drawn then): at the next frame, but no more often than a few times a second,
  // since days can come far faster than a chart need change.
  const DRAWN_AT_MOST_EVERY = 200;  // ms
  let drawnAt = -Infinity;

  function redraw() {
    stale = true;
    if (pending || !chartShown()) {
      return;
    }
    pending = true;
    setTimeout(() => requestAnimationFrame(() => {
      pending = false;
      if (stale && chartShown()) {
        stale = false;
        drawnAt = performance.now();
        draw();
        if (asTable) {
          fillTable();
        }
      }
    }), Math.max(0, drawnAt + DRAWN_AT_MOST_EVERY - performance.now()));
  }

  // At most one point for each unit of width: every day while they fit, then evenly spaced days,
  // the last always among them.
  function shownDays(room) {
    if (days.length <= room) {
      return days;
    }
    const step = days.length / room;
    const picked = [];
    for (let i = 0; i < room - 1; i += 1) {
      picked.push(days[Math.floor(i * step)]);
    }
    picked.push(days[days.length - 1]);
    return picked;
  }

  // The drawing's parts, made once and changed in place: a frame, two figures on its axis and a
  // path for each line of a panel; one path for every crash mark, one for every bottomed-out dot.
  let parts = null;

  function makeParts(svg) {
    const text = (attributes) => svg.appendChild(element('text', attributes));
    const path = (attributes) => svg.appendChild(element('path', attributes));
    const crashes = path({class: 'crash'});
    const panelParts = (label, lines) => {
      const title = text({class: 'label'});
      title.textContent = label;
      return {
        label: title,
        frame: svg.appendChild(element('rect', {class: 'frame'})),
        high: text({class: 'axis', 'text-anchor': 'end'}),
        low: text({class: 'axis', 'text-anchor': 'end'}),
        zero: path({class: 'zero'}),
        lines: Array.from({length: lines}, (_, i) => path({class: 'series', stroke: lines === 1 ?
                                                                             '#3c3' : COLOURS[i]})),
      };
    };
    const score = panelParts('Cash less loan', 1);
    const prices = panelParts('Prices', STOCK_COUNT);
    return {
      crashes, score, prices,
      bottomed: path({class: 'bottomed'}),
      first: text({class: 'axis'}),
      last: text({class: 'axis', 'text-anchor': 'end'}),
    };
  }

  // The drawing's size as laid out, in CSS pixels, and the size of its words.
  function drawingSize(svg) {
    const box = svg.getBoundingClientRect();
    if (box.width > 0 && box.height > 0) {
      drawnSize = {width: Math.round(box.width), height: Math.round(box.height)};
    }
    const font = parseFloat(getComputedStyle(svg.querySelector('text') || svg).fontSize) || 12;
    return {...drawnSize, font};
  }

  // Where the panels stand: the score's a third of the height, the prices' the rest, each under
  // its name, and the days' numbers under both; `left` is the room for the axis's figures.
  function layout(size, left) {
    const line = Math.ceil(size.font * 1.25);
    const room = Math.max(40, size.height - 3 * line - 8);
    const score = {top: line, bottom: line + Math.round(room / 3)};
    const prices = {top: score.bottom + line + 4, bottom: size.height - line - 4};
    return {left, right: size.width - 4, score, prices, line};
  }

  // The room left of the frames for the longest figure the axis may show, the highest or the
  // lowest of `stocks`' prices and the score on any day (digits are about 0.6 of the font wide in
  // every sans-serif face).
  function axisRoom(size, stocks) {
    let low = 0;
    let high = 0;
    for (const day of days) {
      for (const figure of [day.score, ...stocks.map((slot) => day.prices[slot])]) {
        low = Math.min(low, figure);
        high = Math.max(high, figure);
      }
    }
    const longest = Math.max(String(low).length, String(high).length);
    return Math.ceil(longest * size.font * 0.62) + 8;
  }

  // A single day is a dot.
  const DOT = 'm-3 0a3 3 0 1 0 6 0a3 3 0 1 0 -6 0';

  // Draws `series` (each a figure for every day shown, or null for a line not drawn) into the
  // panel's parts, in the frame `box` of the layout `at`; returns where each day stands and where
  // a figure does.
  function panel(part, shown, at, box, series) {
    let low = Infinity;
    let high = -Infinity;
    for (const values of series) {
      for (const value of values || []) {
        low = Math.min(low, value);
        high = Math.max(high, value);
      }
    }
    // The highest and the lowest figure drawn; one, where every day's is the same.
    const flat = high === low;
    const top = flat ? high + 1 : high;
    const bottom = flat ? low - 1 : low;
    const first = shown[0].day;
    const last = shown[shown.length - 1].day;
    const x = (day) => (last === first ? (at.left + at.right) / 2
                                      : at.left + (at.right - at.left) * (day - first) / (last - first));
    const y = (value) => box.bottom - (box.bottom - box.top) * (value - bottom) / (top - bottom);
    part.label.setAttribute('x', at.left);
    part.label.setAttribute('y', box.top - 5);
    for (const [name, value] of Object.entries({x: at.left, y: box.top, width: at.right - at.left,
                                                height: box.bottom - box.top})) {
      part.frame.setAttribute(name, value);
    }
    setText(part.high, String(high));
    part.high.setAttribute('x', at.left - 4);
    part.high.setAttribute('y', flat ? y(high) + at.line / 3 : box.top + at.line * 0.7);
    setText(part.low, flat ? '' : String(low));
    part.low.setAttribute('x', at.left - 4);
    part.low.setAttribute('y', box.bottom);
    part.zero.setAttribute('d', bottom < 0 && top > 0 ? `M${at.left} ${y(0)}H${at.right}` : '');
    const dot = shown.length === 1 ? DOT : '';
    series.forEach((values, i) => {
      part.lines[i].setAttribute('d', values ? values.map((value, n) =>
          `${n ? 'L' : 'M'}${x(shown[n].day).toFixed(1)} ${y(value).toFixed(1)}`).join('') + dot
                                             : '');
    });
    return {x, y};
  }

  function draw() {
    const svg = byId('chart-svg');
    if (days.length === 0) {
      svg.replaceChildren();
      parts = null;
      byId('chart-legend').replaceChildren();
      delete byId('chart-legend').dataset.shown;
      svg.setAttribute('aria-label', 'No day played yet');
      return;
    }
    parts = parts || makeParts(svg);
    const size = drawingSize(svg);
    svg.setAttribute('viewBox', `0 0 ${size.width} ${size.height}`);
    const chosen = byId('chart-stock').value;
    const stocks = chosen === 'all' ? [...Array(STOCK_COUNT).keys()] : [Number(chosen)];
    const at = layout(size, axisRoom(size, stocks));
    const shown = shownDays(Math.max(2, Math.floor(at.right - at.left)));
    const {x} = panel(parts.score, shown, at, at.score, [shown.map((day) => day.score)]);
    const prices = panel(parts.prices, shown, at, at.prices, [...Array(STOCK_COUNT).keys()].map(
        (slot) => (stocks.includes(slot) ? shown.map((day) => day.prices[slot]) : null)));
    setText(parts.prices.label, chosen === 'all' ? 'Prices' : `Price of ${names[stocks[0]] || ''}`);
    // The days the market crashed, and the stocks that bottomed out on them.
    let crashes = '';
    let bottomed = '';
    for (const day of shown) {
      if (!day.crashed) {
        continue;
      }
      const dayAt = x(day.day).toFixed(1);
      crashes += `M${dayAt} ${at.score.top}V${at.prices.bottom}`;
      if (stocks.some((slot) => day.prices[slot] <= 0)) {
        bottomed += `M${dayAt} ${prices.y(0).toFixed(1)}${DOT}`;
      }
    }
    parts.crashes.setAttribute('d', crashes);
    parts.bottomed.setAttribute('d', bottomed);
    // The days' numbers under the frames: the first and the last, or the one.
    const one = shown.length === 1;
    setText(parts.first, one ? '' : `day ${shown[0].day}`);
    setText(parts.last, `day ${shown[shown.length - 1].day}`);
    parts.first.setAttribute('x', at.left);
    parts.last.setAttribute('x', one ? x(shown[0].day) : at.right);
    parts.last.setAttribute('text-anchor', one ? 'middle' : 'end');
    for (const label of [parts.first, parts.last]) {
      label.setAttribute('y', size.height - 4);
    }
    const legend = stocks.map((slot) => `${slot + 1}.${names[slot] || ''}`).join('|');
    const box = byId('chart-legend');
    if (box.dataset.shown !== legend) {
      box.dataset.shown = legend;
      box.replaceChildren(...stocks.map((slot) => {
        const key = document.createElement('span');
        key.style.color = COLOURS[slot];
        key.textContent = `${slot + 1}.${names[slot] || ''}`;
        return key;
      }));
    }
    const crashCount = days.filter((day) => day.crashed).length;
    svg.setAttribute('aria-label', `Cash less loan and ${chosen === 'all' ? 'the prices' :
        `the price of ${names[stocks[0]] || ''}`} over ${plural(days.length, 'day')}, from day ` +
        `${days[0].day} to day ${days[days.length - 1].day}; the market crashed on ${crashCount} ` +
        'of them. The table gives the last days.');
  }

  // The text form: the last days, a column each, the newest last.
  function fillTable() {
    const table = byId('chart-table');
    const last = days.slice(-TABLE_DAYS);
    const cell = (tag, text, scope) => {
      const made = document.createElement(tag);
      made.textContent = text;
      if (scope) {
        made.scope = scope;
      }
      return made;
    };
    const row = (head, cells) => {
      const tr = document.createElement('tr');
      tr.append(cell('th', head, 'row'), ...cells.map((text) => cell('td', text)));
      return tr;
    };
    const header = document.createElement('tr');
    header.append(cell('td', ''), ...last.map((day) => cell('th', `Day ${day.day}, ${dateOf(day)}`,
                                                            'col')));
    const rows = [row('Cash', last.map((day) => dollars(day.money))),
                  row('Owed', last.map((day) => dollars(day.loanOwed))),
                  row('Cash less loan', last.map((day) => dollars(day.score))),
                  row('Worth', last.map((day) => dollars(day.worth)))];
    for (let slot = 0; slot < STOCK_COUNT; slot += 1) {
      rows.push(row(`${slot + 1}.${names[slot] || ''}`, last.map((day) => {
        const held = day.held[slot] !== 0 ? `, ${day.held[slot]} held` : '';
        const bottomed = day.prices[slot] <= 0 ? ', bottomed out' : '';
        return `${dollars(day.prices[slot])}${held}${bottomed}`;
      })));
    }
    rows.push(row('Market', last.map((day) => (day.crashed ? 'crashed' : ''))));
    const head = document.createElement('thead');
    head.append(header);
    const body = document.createElement('tbody');
    body.append(...rows);
    table.replaceChildren(...(days.length === 0 ? [cell('caption', 'No day played yet')] : []),
                          head, body);
  }

  // The table in the drawing's place, or the drawing in the table's.
  function showTable(shown) {
    asTable = shown;
    byId('chart-drawing').hidden = shown;
    byId('chart-table-box').hidden = !shown;
    setText(byId('chart-view'), shown ? 'As a chart' : 'As a table');
    if (shown) {
      fillTable();
    }
    redraw();
  }

  function helpShown() {
    return document.body.classList.contains('help-open');
  }

  // The account line and the chart go where the layout has room for them.
  function place() {
    wide = wideQuery.matches;
    // Each moved only where it is not (as the page loads, it is in place): a move lays it out again.
    const [account, chart] = [byId('account'), byId('chart')];
    const [accountIn, chartIn] = wide ? [byId('side'), byId('side')] : [byId('play'), byId('screen')];
    if (wide) {
      document.body.classList.remove('chart-open', 'help-open');
    }
    if (account.parentElement !== accountIn) {
      accountIn.prepend(account);
    }
    if (chart.parentElement !== chartIn) {
      chartIn.append(chart);
    }
    byId('chart-button').setAttribute('aria-expanded', String(chartShown()));
    byId('help-button').setAttribute('aria-expanded', String(helpShown()));
    redraw();
  }

  // On a narrow screen the chart and the how-to each open over the game, one at a time, and give
  // the focus back to the game as they close.
  function openChart(open, refocus = true) {
    document.body.classList.toggle('chart-open', open);
    byId('chart-button').setAttribute('aria-expanded', String(open));
    if (open) {
      openHelp(false, false);
      redraw();
      byId('chart-close').focus();
    } else if (refocus) {
      focusGame();
    }
  }

  function openHelp(open, refocus = true) {
    document.body.classList.toggle('help-open', open);
    byId('help-button').setAttribute('aria-expanded', String(open));
    if (open) {
      openChart(false, false);
      byId('side').scrollTop = 0;
      byId('help-close').focus();
    } else if (refocus) {
      focusGame();
    }
  }

  function init(options) {
    focusGame = options.focusGame;
    const select = byId('chart-stock');
    wideQuery.addEventListener('change', place);
    byId('chart-button').addEventListener('click', () => openChart(!chartShown()));
    byId('chart-close').addEventListener('click', () => openChart(false));
    byId('help-button').addEventListener('click', () => openHelp(!helpShown()));
    byId('help-close').addEventListener('click', () => openHelp(false));
    byId('chart').addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && !wide) {
        openChart(false);
      }
    });
    byId('side').addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && helpShown()) {
        openHelp(false);
      }
    });
    select.addEventListener('change', redraw);
    byId('chart-view').addEventListener('click', () => showTable(!asTable));
    // A drawing given another size (a window resized, a zoom) is drawn again at its new size.
    new ResizeObserver(() => {
      if (days.length > 0) {
        redraw();
      }
    }).observe(byId('chart-svg'));
    place();
  }

  return {
    init,

    // The how-to, closed where it opened over the game (for the game that starts).
    closeHelp() {
      if (helpShown()) {
        openHelp(false, false);
      }
    },

    // The stocks' names, in the order the game numbers them.
    stocks(list) {
      names = list;
      const select = byId('chart-stock');
      select.replaceChildren(new Option('every stock', 'all'),
                             ...list.map((name, slot) => new Option(`${slot + 1}.${name}`, slot)));
    },

    account(figures) {
      const now = accountOf(figures);
      showAccount(now);
      if (days.length > 0 && days[days.length - 1].day === now.day) {
        days[days.length - 1] = now;
      } else {
        days.push(now);
      }
      redraw();
    },

    // The record as the game read or stored it: a notice of a new high score given before it
    // stands no longer.
    record(now) {
      record = now;
      noticed = false;
      showRecord();
    },

    // The game told the player of a new high score today, to be saved.
    notice() {
      noticed = true;
      showRecord();
    },

    // A new game: a new account line and a new chart, drawn.
    reset() {
      days = [];
      noticed = false;
      showDay(false);
      byId('a-salary-item').hidden = true;
      byId('a-beaten').hidden = true;
      if (asTable) {
        showTable(false);
      }
      redraw();
    },
  };
})();
