-- The demo's tables, in the sandbox database qlx_demo.
DROP TABLE IF EXISTS orders;
DROP TABLE IF EXISTS customer;
CREATE TABLE customer (
  CUSTOMER_ID INT NOT NULL PRIMARY KEY,
  NAME VARCHAR(30) NOT NULL DEFAULT '',
  CITY VARCHAR(20) NOT NULL DEFAULT '',
  BALANCE DECIMAL(10,2) NOT NULL DEFAULT 0,
  SINCE DATE NULL,
  KEY customer_by_name (NAME, CUSTOMER_ID)
) ENGINE=InnoDB;
CREATE TABLE orders (
  ORDER_ID INT NOT NULL PRIMARY KEY,
  CUSTOMER_ID INT NOT NULL,
  ORDERED DATE NOT NULL,
  TOTAL DECIMAL(12,2) NOT NULL DEFAULT 0,
  KEY orders_by_customer (CUSTOMER_ID, ORDERED, ORDER_ID)
) ENGINE=InnoDB;
INSERT INTO customer VALUES
  (1, 'Ada Lovelace', 'London', 120.50, '2019-03-01'),
  (2, 'Grace Hopper', 'Arlington', 88.00, '2020-07-15'),
  (3, 'Edsger Dijkstra', 'Austin', 0.00, NULL),
  (4, 'Barbara Liskov', 'Boston', 42.25, '2021-01-09');
INSERT INTO orders VALUES
  (10, 1, '2024-01-05', 30.00),
  (11, 1, '2024-02-11', 90.50),
  (12, 2, '2024-02-12', 88.00),
  (13, 4, '2024-03-30', 42.25);
