import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cardBrand, classify, containsCardNumber, isCardNumber, luhnValid } from '../../../web/src/kinds.js';

test('Luhn accepts valid numbers and rejects one-digit changes', () => {
  assert.equal(luhnValid('4111111111111111'), true);
  assert.equal(luhnValid('79927398713'), true);
  assert.equal(luhnValid('4111111111111112'), false);
  assert.equal(luhnValid(''), false);
});

// One Luhn-valid number of each brand, written bare, with spaces and with dashes.
const BRAND_NUMBERS = [
  ['Visa', '4111 1111 1111 1111'],
  ['Visa', '4222 2222 2222 2'],
  ['Visa', '4000 0000 0000 0000 006'],
  ['Mastercard', '5555 5555 5555 4444'],
  ['Mastercard', '2223 0031 2200 3222'],
  ['American Express', '3782 822463 10005'],
  ['Discover', '6011 1111 1111 1117'],
  ['Diners Club', '3056 930902 5904'],
  ['Diners Club', '3622 720627 1667'],
  ['JCB', '3566 0020 2036 0505'],
  ['UnionPay', '6200 0000 0000 0005'],
  ['Maestro', '6759 6498 2643 8453'],
  ['Maestro', '5018 0000 0000 0009'],
  ['Mir', '2200 1234 5678 9019'],
];

test('card numbers: each brand by its issuer prefix and lengths, Luhn-valid, bare, spaced or dashed', () => {
  for (const [brand, spaced] of BRAND_NUMBERS) {
    const bare = spaced.replace(/ /g, '');
    assert.equal(cardBrand(bare), brand, spaced);
    for (const written of [spaced, bare, spaced.replace(/ /g, '-')]) {
      assert.equal(isCardNumber(written), true, written);
      assert.equal(containsCardNumber(`pay with ${written} please`), true, `in a sentence: ${written}`);
    }
  }
});

test('a number is no card without a brand, a brand length, a valid check digit or a card grouping', () => {
  const cases = [
    '4111 1111 1111 1112', // check digit wrong
    '4111 1111', // too short
    '4111 1111 1111 1111 1111 1', // too long
    '4111.1111.1111.1111',
    '4111 1111-1111 1111', // separators mixed
    '41 1111 1111 1111 11', // not grouped as cards are
    '490154203237518', // an IMEI: Luhn-valid, 15 digits, no brand issues that length after 49
    '356938035643809', // an IMEI after 35 (JCB issues 16 to 19 digits)
    '1734400000009', // a millisecond timestamp, Luhn-valid
    '1234567812345670', // an order number, Luhn-valid, no issuer starts with 1
    '9780306406156', // an ISBN-13, Luhn-valid
    '5200 8282 8282 8210 0', // a Mastercard prefix at 17 digits
    '+971 2 444 0000',
  ];
  for (const text of cases) assert.equal(isCardNumber(text), false, text);
});

test('inside a text a card number counts only when written on its own', () => {
  const cases = [
    ['card: 4111-1111-1111-1111, exp 12/26', true],
    ['4111 1111 1111 1111 12/26', true], // a date after it is a word of its own
    ['(4111111111111111)', true],
    ['«5555 5555 5555 4444»', true],
    ['on 2024-01-05 paid with 3782 822463 10005.', true],
    ['line one\n6011 1111 1111 1117\nline three', true],
    ['order 4111 1111 1111 1112', false],
    ['IMEI 490154203237518', false],
    ['IMEI: 35-693803-564380-9', false],
    ['build finished at 1734400000009 ms, next at 1734400000017', false],
    ['your order 1234567812345670 has shipped', false],
    ['tracking 9612345678901232 via courier', false],
    ['ISBN 978-0-306-40615-6 and 9780306406156', false],
    ['call +49 1512 3456787 or +1 415 555 2671', false],
    ['call +4915123456787', false],
    ['https://shop.example.com/orders/4111111111111111/receipt', false],
    ['https://example.com/item?id=5555555555554444&x=1', false],
    ['5555 5555 5555 4444 2026', false], // runs on into a fifth group: a longer number
    ['1234 4111 1111 1111 1111', false],
    ['x4111111111111111', false],
    ['4111111111111111x', false],
    ['4111111111111111.5', false],
    ['id 12345678901234567890123', false],
    ['4111\n1111\n1111\n1111', false], // a column of numbers
    ['call +971 2 444 0000', false],
  ];
  for (const [text, expected] of cases) assert.equal(containsCardNumber(text), expected, text);
});

test('a log of millisecond timestamps stays an ordinary text', () => {
  const lines = Array.from({ length: 1000 }, (_, i) => `${1734400000000 + i * 7919} INFO request served in ${i % 50} ms`);
  assert.equal(containsCardNumber(lines.join('\n')), false);
});

// A long clip is looked through when it is added: only its words holding digits may be taken
// apart, not each of its tens of thousands of words (tens of milliseconds in the page).
test('a long text is looked through for card numbers at its words with digits only', () => {
  const words = Array.from({ length: 30000 }, (_, i) => ['report', 'مرحبا', 'שלום', 'notes'][i % 4]);
  words[25000] = '4111 1111 1111 1111';
  const { exec } = RegExp.prototype;
  let calls = 0;
  RegExp.prototype.exec = function counted(...args) {
    calls++;
    return exec.apply(this, args);
  };
  try {
    assert.equal(containsCardNumber(words.join(' ')), true);
  } finally {
    RegExp.prototype.exec = exec;
  }
  assert.ok(calls < 100, `${calls} matches for 30,000 words`);
});

test('each sample copy gets the kind a user would name it', () => {
  const cases = [
    ['https://example.com/quillmar/docs', 'link'],
    ['www.example.org', 'link'],
    ['#1565C0', 'color'],
    ['rgb(21, 101, 192)', 'color'],
    ['+971 2 444 0000', 'phone'],
    ['(555) 123-4567', 'phone'],
    ['مرحبا بكم في Quillmar', 'rtl'],
    ['Quillmar مرحبا', 'text'],
    ['4111 1111 1111 1111', 'card'],
    ['someone@example.com', 'email'],
    ['mailto:someone@example.com', 'email'],
    ['const x = 1;\nfunction f() {\n  return x;\n}', 'code'],
    ['Meeting at 10, bring the notes.', 'text'],
    ['2024', 'text'],
    ['https://example.com and more words', 'text'],
  ];
  for (const [t, kind] of cases) assert.equal(classify({ t }), kind, t);
});

test('images and screenshots are told apart', () => {
  assert.equal(classify({ img: { f: 'a.png' } }), 'image');
  assert.equal(classify({ img: { f: 'a.png' }, shot: true }), 'shot');
});
