// Beside the terminal: the account line, always in view, and a chart of the days played, with a
// table of the last days for those who don't see the chart. Every figure is the game's own: the
// game tells them (src/platform/web/watcher.cpp) as each day's menu opens and after each command,
// and this only shows them. On a wide screen both sit beside the game; on a narrow one the
// account line is above the terminal, and the chart opens over the terminal at a tap.
'use strict';

window.stockgameView = (() => {
  const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  const COLOURS = ['#4e9cf5', '#f5a623', '#b8e986', '#f78fb3', '#50e3c2', '#bd10e0', '#f8e71c',
                   '#ff6b4a', '#9aa4ff', '#7ed321', '#e0b0ff', '#c8c8c8'];
  const TABLE_DAYS = 5;
  const STOCK_COUNT = 12;
  // The drawing's own units; it is scaled to the width it is given.
  const WIDTH = 320;
  const LEFT = 44;
  const RIGHT = 316;
  const SCORE = {top: 14, bottom: 58};
  const PRICES = {top: 76, bottom: 164};
  const HEIGHT = 180;
  const SVG = 'http://www.w3.org/2000/svg';

  const byId = (id) => document.getElementById(id);
  let names = [];
  let days = [];        // one entry a day played: the last account told that day
  let record = null;    // as the game last read or stored it
  let stale = true;     // the chart does not show what `days` holds
  let pending = false;  // a frame is asked for, to draw it in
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
  }

  function chartShown() {
    return wide || document.body.classList.contains('chart-open');
  }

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
        if (byId('chart-table-box').open) {
          fillTable();
        }
      }
    }), Math.max(0, drawnAt + DRAWN_AT_MOST_EVERY - performance.now()));
  }

  // At most one point for each unit of width: every day while they fit, then evenly spaced days,
  // the last always among them.
  function shownDays() {
    const room = RIGHT - LEFT;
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
    const panelParts = (box, label, lines) => {
      const title = text({x: 2, y: box.top - 4, class: 'label'});
      title.textContent = label;
      svg.append(element('rect', {x: LEFT, y: box.top, width: RIGHT - LEFT,
                                  height: box.bottom - box.top, class: 'frame'}));
      return {
        label: title,
        high: text({x: LEFT - 3, class: 'axis', 'text-anchor': 'end'}),
        low: text({x: LEFT - 3, class: 'axis', 'text-anchor': 'end'}),
        zero: path({class: 'zero'}),
        lines: Array.from({length: lines}, (_, i) => path({class: 'series', stroke: lines === 1 ?
                                                                             '#3c3' : COLOURS[i]})),
      };
    };
    const score = panelParts(SCORE, 'Cash less loan', 1);
    const prices = panelParts(PRICES, 'Prices', STOCK_COUNT);
    return {
      crashes, score, prices,
      bottomed: path({class: 'bottomed'}),
      first: text({x: LEFT, y: HEIGHT - 4, class: 'axis'}),
      last: text({x: RIGHT, y: HEIGHT - 4, class: 'axis', 'text-anchor': 'end'}),
    };
  }

  // Draws `series` (each a figure for every day shown, or null for a line not drawn) into the
  // panel's parts; returns where each day stands and where a figure does.
  function panel(part, shown, box, series) {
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
    const x = (day) => (last === first ? RIGHT
                                      : LEFT + (RIGHT - LEFT) * (day - first) / (last - first));
    const y = (value) => box.bottom - (box.bottom - box.top) * (value - bottom) / (top - bottom);
    setText(part.high, String(high));
    part.high.setAttribute('y', flat ? y(high) + 3 : box.top + 6);
    setText(part.low, flat ? '' : String(low));
    part.low.setAttribute('y', box.bottom);
    part.zero.setAttribute('d', bottom < 0 && top > 0 ? `M${LEFT} ${y(0)}H${RIGHT}` : '');
    series.forEach((values, i) => {
      part.lines[i].setAttribute('d', values ? values.map((value, at) =>
          `${at ? 'L' : 'M'}${x(shown[at].day).toFixed(1)} ${y(value).toFixed(1)}`).join('') : '');
    });
    return {x, y};
  }

  function draw() {
    const svg = byId('chart-svg');
    if (days.length === 0) {
      svg.replaceChildren();
      parts = null;
      byId('chart-legend').replaceChildren();
      svg.setAttribute('aria-label', 'No day played yet');
      return;
    }
    parts = parts || makeParts(svg);
    const shown = shownDays();
    const chosen = byId('chart-stock').value;
    const stocks = chosen === 'all' ? [...Array(STOCK_COUNT).keys()] : [Number(chosen)];
    const {x} = panel(parts.score, shown, SCORE, [shown.map((day) => day.score)]);
    const prices = panel(parts.prices, shown, PRICES, [...Array(STOCK_COUNT).keys()].map(
        (slot) => (stocks.includes(slot) ? shown.map((day) => day.prices[slot]) : null)));
    setText(parts.prices.label, chosen === 'all' ? 'Prices' : `Price of ${names[stocks[0]] || ''}`);
    // The days the market crashed, and the stocks that bottomed out on them.
    let crashes = '';
    let bottomed = '';
    for (const day of shown) {
      if (!day.crashed) {
        continue;
      }
      const at = x(day.day).toFixed(1);
      crashes += `M${at} ${SCORE.top}V${PRICES.bottom}`;
      if (stocks.some((slot) => day.prices[slot] <= 0)) {
        bottomed += `M${at} ${prices.y(0).toFixed(1)}m-2.5 0a2.5 2.5 0 1 0 5 0a2.5 2.5 0 1 0 -5 0`;
      }
    }
    parts.crashes.setAttribute('d', crashes);
    parts.bottomed.setAttribute('d', bottomed);
    setText(parts.first, `day ${shown[0].day}`);
    setText(parts.last, `day ${shown[shown.length - 1].day}`);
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
        `the price of ${names[stocks[0]] || ''}`} over ${days.length} days, from day ` +
        `${days[0].day} to day ${days[days.length - 1].day}; the market crashed on ${crashCount} ` +
        'of them. The table below gives the last days.');
  }

  // The text form: the last days, a column each.
  function fillTable() {
    const table = byId('chart-table');
    const last = days.slice(-TABLE_DAYS);
    const row = (head, cells) => {
      const tr = document.createElement('tr');
      const th = document.createElement('th');
      th.scope = 'row';
      th.textContent = head;
      tr.append(th, ...cells.map((text) => {
        const td = document.createElement('td');
        td.textContent = text;
        return td;
      }));
      return tr;
    };
    const header = document.createElement('tr');
    header.append(document.createElement('td'), ...last.map((day) => {
      const th = document.createElement('th');
      th.scope = 'col';
      th.textContent = `Day ${day.day}, ${dateOf(day)}`;
      return th;
    }));
    const rows = [header,
                  row('Cash', last.map((day) => dollars(day.money))),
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
    table.replaceChildren(...rows);
  }

  // The account line and the chart go where the layout has room for them.
  function place() {
    wide = wideQuery.matches;
    if (wide) {
      document.body.classList.remove('chart-open');
      byId('side').prepend(byId('account'));
      byId('side').append(byId('chart'));
    } else {
      byId('play').prepend(byId('account'));
      byId('screen').append(byId('chart'));
    }
    byId('chart-button').setAttribute('aria-expanded', String(chartShown()));
    redraw();
  }

  function openChart(open) {
    document.body.classList.toggle('chart-open', open);
    byId('chart-button').setAttribute('aria-expanded', String(open));
    if (open) {
      redraw();
      byId('chart-close').focus();
    } else {
      focusGame();
    }
  }

  function init(options) {
    focusGame = options.focusGame;
    const select = byId('chart-stock');
    wideQuery.addEventListener('change', place);
    byId('chart-button').addEventListener('click', () => openChart(!chartShown()));
    byId('chart-close').addEventListener('click', () => openChart(false));
    byId('chart').addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && !wide) {
        openChart(false);
      }
    });
    select.addEventListener('change', redraw);
    byId('chart-table-box').addEventListener('toggle', () => {
      if (byId('chart-table-box').open) {
        fillTable();
      }
    });
    place();
  }

  return {
    init,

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

    record(now) {
      record = now;
      showRecord();
    },

    // A new game: a new account line and a new chart.
    reset() {
      days = [];
      showDay(false);
      byId('a-salary-item').hidden = true;
      redraw();
    },
  };
})();
