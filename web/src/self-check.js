// What the self-check asks of the page, called by the native side through window.QM: a report of
// the cards shown, and a switch to the last language offered. The selectors stay with the page
// they describe.
import { post } from './bridge.js';
import { $ } from './dom.js';

export const selfCheck = {
  // Posts what the cards show as a "selftest" command.
  report() {
    const cards = [...document.querySelectorAll('#grid .card')];
    post({
      cmd: 'selftest',
      cards: cards.length,
      kinds: cards.map((card) => card.querySelector('.kind')?.getAttribute('title')),
      acts: cards.map((card) => [...card.querySelectorAll('.act')].map((act) => act.textContent).join('|')),
      privateBlur: !!$('.card .private'),
      dir: document.documentElement.dir,
      font: getComputedStyle(document.body).fontFamily,
      fontOK: document.fonts.check('16px "Montserrat Arabic"', 'مرحبا'),
    });
  },

  // Opens the settings, picks the last language and answers "<direction>|<the home tab's name>".
  switchToLastLanguage() {
    $('#nav-settings').click();
    [...document.querySelectorAll('.lang button')].pop().click();
    return `${document.documentElement.dir}|${$('#nav-home').textContent}`;
  },
};
